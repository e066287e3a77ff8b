/*
 * Keeps a stack of page widgets and switches between them, at once or with a slide and fade.
 * Pushing, popping and replacing first settle a running transition, then edit _routes, hand over
 * the keyboard focus, and either start _animate() or call _layout(). While the animation runs, its
 * valueChanged handler moves and fades both pages; _finishAnimation() then brings them to rest and
 * deletes a popped page. Pages are held by QPointer, so one destroyed elsewhere reads as null and
 * is passed over.
 */
#include "ui/widgets/app_navigator.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QResizeEvent>

#include <cmath>

namespace {

// Full opacity removes the effect, and Qt deletes it, so a page at rest is painted directly. Below
// that the same effect is reused from frame to frame.
void setOpacity(QWidget *page, double opacity) {
    if (!page)
        return;
    if (opacity >= 1) {
        page->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// The keyboard focus inside a page that goes moves to the page that comes: hiding the focused
// page would hand it on along the Tab order instead, which runs into the caption buttons above
// every page (and rings the one it reaches as if Tab had been pressed).
void passFocus(const QList<QWidget *> &leaving, QWidget *coming) {
    QWidget *focused = QApplication::focusWidget();
    if (!focused || !coming)
        return;
    for (QWidget *page : leaving) {
        // A page that replaces itself keeps its focus where it is, thanks to the check against
        // coming.
        if (page && page != coming && (page == focused || page->isAncestorOf(focused))) {
            coming->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace

// _animation is a member that also has this widget as its parent. It is destroyed, and leaves the
// list of children, before the base class deletes those children, so it is not deleted twice.
AppNavigator::AppNavigator(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("app-navigator"));
    // Found by its name, so that a view test can step the transition as it steps the fades.
    _animation.setParent(this);
    _animation.setObjectName(QStringLiteral("app-navigator-transition"));
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The route's own progress runs 0 → 1 while it opens and 1 → 0 while it closes. The page
        // on top follows it eased out going forward and eased in going back; the page it covers
        // follows it eased in both ways.
        const double t = value.toDouble();
        const double progress = _forward ? t : 1 - t;
        static const QEasingCurve easeOut(QEasingCurve::OutCubic);
        static const QEasingCurve easeIn(QEasingCurve::InCubic);
        // Halfway through opening at a width of 1000, own is 0.875 and covering 0.125: the front
        // page stands 6 px to the right at opacity 0.875, the back page 4 px to the left at
        // 0.9825.
        const double own = _forward ? easeOut.valueForProgress(progress) : easeIn.valueForProgress(progress);
        const double covering = easeIn.valueForProgress(progress);
        const int w = width();
        // The front page is the one that comes when opening and the one that goes when closing, so
        // one set of formulas serves both directions.
        QWidget *front = _forward ? _incoming.data() : _outgoing.data();
        QWidget *back = _forward ? _outgoing.data() : _incoming.data();
        if (front) {
            front->move(static_cast<int>(std::lround((1 - own) * w * kOwnSlide)), 0);
            setOpacity(front, own);
        }
        if (back) {
            back->move(static_cast<int>(std::lround(-covering * w * kCoveredSlide)), 0);
            setOpacity(back, 1 - (1 - kCoveredOpacity) * covering);
        }
    });
    connect(&_animation, &QVariantAnimation::finished, this, [this] { _finishAnimation(); });
}

// The search starts at the context itself and ends at the nearest navigator above it; null when
// there is none.
AppNavigator *AppNavigator::of(const QWidget *context) {
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (auto *self = qobject_cast<AppNavigator *>(const_cast<QWidget *>(w)))
            return self;
    }
    return nullptr;
}

QList<QWidget *> AppNavigator::pages() const {
    QList<QWidget *> result;
    for (const Route &r : _routes) {
        if (r.page)
            result.append(r.page);
    }
    return result;
}

QWidget *AppNavigator::top() const {
    for (auto it = _routes.crbegin(); it != _routes.crend(); ++it) {
        if (it->page)
            return it->page;
    }
    return nullptr;
}

void AppNavigator::replace(QWidget *page) {
    // Stopping midway does not emit finished(), so the clean-up has to be called by hand. With no
    // transition under way it merely lays the pages out again.
    _animation.stop();
    _finishAnimation();
    const QList<Route> old = _routes;
    _routes = {Route{page, RouteTransition::none}};
    page->setParent(this);
    page->setGeometry(rect());
    // The page is shown before the focus is passed, since a hidden widget cannot take it at once.
    page->show();
    QList<QWidget *> leaving;
    for (const Route &r : old)
        leaving.append(r.page);
    passFocus(leaving, page);
    for (const Route &r : old) {
        if (r.page && r.page != page) {
            r.page->hide();
            // Deletion waits for the event loop, because the call may come from a handler inside
            // the very page that goes.
            r.page->deleteLater();
        }
    }
    _layout();
    emit topChanged(page);
}

void AppNavigator::replaceTop(QWidget *page) {
    _animation.stop();
    _finishAnimation();
    QWidget *old = top();
    // On an empty stack nothing is taken off and the page becomes the only route.
    if (!_routes.isEmpty())
        _routes.removeLast();
    _routes.append(Route{page, RouteTransition::none});
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    passFocus({old}, page);
    if (old && old != page) {
        old->hide();
        old->deleteLater();
    }
    _layout();
    emit topChanged(page);
}

void AppNavigator::push(QWidget *page, RouteTransition transition) {
    _animation.stop();
    _finishAnimation();
    QWidget *below = top();
    _routes.append(Route{page, transition});
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    page->raise();
    passFocus({below}, page);
    // With no page below there is nothing to animate against, so the new one simply appears. When
    // the transition does run, _layout() is left to its end, as it would hide the page below at
    // once.
    if (transition == RouteTransition::authPage && below)
        _animate(page, below, true, kPushMs);
    else
        _layout();
    emit topChanged(page);
}

void AppNavigator::pop() {
    if (_routes.size() <= 1)
        return;
    _animation.stop();
    _finishAnimation();
    // The route leaves the stack first, so that top() now gives the page being uncovered.
    const Route leaving = _routes.takeLast();
    QWidget *below = top();
    if (below) {
        below->setGeometry(rect());
        below->show();
        passFocus({leaving.page}, below);
    }
    if (leaving.transition == RouteTransition::authPage && leaving.page && below) {
        // The page is no longer in _routes, so _layout() does not touch it and it stays visible
        // while it slides away. _finishAnimation() deletes it, also when another call cuts the
        // transition short.
        _removeAfter = leaving.page;
        leaving.page->raise();
        _animate(below, leaving.page, false, kPopMs);
    } else {
        if (leaving.page) {
            leaving.page->hide();
            leaving.page->deleteLater();
        }
        _layout();
    }
    // Sent as the transition starts, not when it ends, so the page that goes may still be visible.
    emit topChanged(below);
}

void AppNavigator::remove(QWidget *page) {
    // The top page goes through pop(), with its transition and the rule that the last page stays.
    // One further down goes without animation or topChanged, since what is shown does not change.
    if (page == top()) {
        pop();
        return;
    }
    for (qsizetype i = 0; i < _routes.size(); ++i) {
        if (_routes[i].page == page) {
            _routes.removeAt(i);
            page->hide();
            page->deleteLater();
            return;
        }
    }
}

void AppNavigator::_animate(QWidget *incoming, QWidget *outgoing, bool forward, int durationMs) {
    _incoming = incoming;
    _outgoing = outgoing;
    _forward = forward;
    _animation.setDuration(durationMs);
    // The clock runs evenly because the handler applies a separate curve to each page; easing here
    // would bend them twice.
    _animation.setEasingCurve(QEasingCurve::Linear);
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    _animation.start();
}

void AppNavigator::_finishAnimation() {
    setOpacity(_incoming, 1);
    setOpacity(_outgoing, 1);
    _incoming = nullptr;
    _outgoing = nullptr;
    if (_removeAfter) {
        _removeAfter->hide();
        _removeAfter->deleteLater();
        _removeAfter = nullptr;
    }
    // The slide left the pages off their place; this puts them back at the origin and hides the
    // covered one.
    _layout();
}

void AppNavigator::_layout() {
    QWidget *front = top();
    for (const Route &r : _routes) {
        if (!r.page)
            continue;
        r.page->setGeometry(rect());
        r.page->setVisible(r.page == front);
    }
    if (front)
        front->raise();
}

void AppNavigator::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Laying out during a transition would undo the slide and hide one of its pages. The stack is
    // fitted to the new size when the transition ends.
    if (!animating())
        _layout();
}
