/*
 * Watches a widget's enter and leave events through an event filter and turns them into a value
 * that glides between 0 and 1. Each animation step stores the value and asks the target to
 * repaint; blend() turns such a value into a colour.
 */
#include "ui/widgets/hover_animation.h"

#include <QColor>
#include <QEvent>
#include <QWidget>

HoverAnimation::HoverAnimation(QWidget *target, int durationMs) : QObject(target), _target(target) {
    _animation.setDuration(durationMs);
    _animation.setStartValue(0.0);
    _animation.setEndValue(1.0);
    connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _value = v.toDouble();
        if (_target)
            _target->update();
    });
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
}

void HoverAnimation::setEnabled(bool enabled) {
    _enabled = enabled;
    // A pointer already resting on the target sends no new enter event, so enabling has to ask
    // underMouse().
    if (!enabled)
        _moveTo(false);
    else if (_target && _target->underMouse())
        _moveTo(true);
}

bool HoverAnimation::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _target) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter)
            _moveTo(_enabled);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave)
            _moveTo(false);
    }
    return false;
}

void HoverAnimation::_moveTo(bool hovered) {
    // Enter and HoverEnter can both report one arrival; the second must not restart the fade.
    if (hovered == _hovered)
        return;
    _hovered = hovered;
    _animation.stop();
    // Starting from the present value avoids a jump: leaving at 0.4 fades from 0.4 to 0.
    _animation.setStartValue(_value);
    _animation.setEndValue(hovered ? 1.0 : 0.0);
    _animation.start();
    emit hoveredChanged(hovered);
}

QColor blend(const QColor &from, const QColor &to, double t) {
    const auto mix = [t](float a, float b) { return a + (b - a) * static_cast<float>(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}
