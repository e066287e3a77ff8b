/*
 * Filters the events of the target and of the window that holds it, works out visibility again on
 * those that can change it, and emits only when the answer differs from the stored one.
 */
#include "ui/widgets/seen_watch.h"

#include <QEvent>
#include <QWidget>

SeenWatch::SeenWatch(QWidget *target) : QObject(target), _target(target) {
    target->installEventFilter(this);
    _followWindow();
    _seen = _canBeSeen();
}

bool SeenWatch::_canBeSeen() const {
    return _target->isVisible() && !_target->window()->isMinimized();
}

void SeenWatch::_followWindow() {
    QWidget *window = _target->window();
    if (window == _window)
        return;
    // A target that was its own window keeps its filter: the constructor installed it, and without
    // it later events of the target would go unnoticed.
    if (_window && _window != _target)
        _window->removeEventFilter(this);
    _window = window;
    if (window != _target)
        window->installEventFilter(this);
}

bool SeenWatch::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched == _target)
            _followWindow();
        _update();
        break;
    default:
        break;
    }
    return false;
}

void SeenWatch::_update() {
    const bool seen = _canBeSeen();
    if (seen == _seen)
        return;
    _seen = seen;
    emit seenChanged(seen);
}
