/*
 * Holds the state and input shared by the quick action controls. setAction() is the way in for new
 * data: it brings the hover, cursor, spinner, tooltip and accessibility in line with the action.
 * Mouse and assistive presses both end in runQuickAction(), which refuses a busy action or one
 * without a tap.
 */
#include "features/home/widgets/quick_action_widget.h"

#include "core/common/detached_task.h"
#include "ui/widgets/hover_animation.h"

#include <QFontMetricsF>
#include <QMouseEvent>

void runQuickAction(const QuickAction &action) {
    if (action.busy || !action.onTap)
        return;
    // A copy: the tap usually rebuilds the list that holds this action.
    const std::function<QCoro::Task<void>()> tap = action.onTap;
    detached::start(tap());
}

QuickActionWidget::QuickActionWidget(int hoverMs, QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::Button),
      _hover(new HoverAnimation(this, hoverMs)) {
    setCursor(Qt::PointingHandCursor);
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(1100);
    // Turns without end once started; setAction() starts and stops it with the busy flag.
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

double QuickActionWidget::hoverValue() const {
    return _action.busy ? 0.0 : _hover->value();
}

void QuickActionWidget::setAction(QuickAction action) {
    // Compared before the move below overwrites the old action. onTap has no comparison and shows
    // nowhere, so it is replaced without a repaint.
    const bool changed =
        action.icon != _action.icon || action.label != _action.label || action.busy != _action.busy;
    const bool busyChanged = action.busy != _action.busy;
    _action = std::move(action);
    // Only on a flip: setting a busy action again must not disturb the running spinner.
    if (busyChanged) {
        _hover->setEnabled(!_action.busy);
        setCursor(_action.busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        if (_action.busy)
            _spin.start();
        else
            _spin.stop();
    }
    if (changed) {
        _syncCutLabelTip();
        update();
        accessibleChanged();
    }
}

QAccessible::State QuickActionWidget::accessibleState() const {
    QAccessible::State state;
    state.busy = _action.busy;
    return state;
}

bool QuickActionWidget::accessiblePress() {
    if (_action.busy || !_action.onTap)
        return false;
    runQuickAction(_action);
    return true;
}

void QuickActionWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _syncCutLabelTip();
}

void QuickActionWidget::_syncCutLabelTip() {
    // Calls pure virtual methods, so it must not be reached from this class's constructor.
    const bool cut =
        QFontMetricsF(labelFont()).elidedText(_action.label, Qt::ElideRight, labelRoom()) != _action.label;
    const QString tip = cut ? _action.label : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

void QuickActionWidget::mousePressEvent(QMouseEvent *event) {
    // QWidget ignores a press by default, which would pass it on to the parent.
    event->accept();
}

void QuickActionWidget::mouseReleaseEvent(QMouseEvent *event) {
    // Releasing outside the widget cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        runQuickAction(_action);
}
