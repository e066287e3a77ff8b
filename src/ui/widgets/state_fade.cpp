/*
 * Keeps one value that an animation moves towards 0 or 1, storing each step before asking the
 * target to repaint, so the paint reads the new value.
 */
#include "ui/widgets/state_fade.h"

#include <QVariantAnimation>
#include <QWidget>

#include <utility>

StateFade::StateFade(QWidget *target, int durationMs, const QString &animationName)
    : QObject(target), _target(target), _animation(new QVariantAnimation(this)) {
    _animation->setObjectName(animationName);
    _animation->setDuration(durationMs);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _value = v.toDouble();
        if (_target)
            _target->update();
    });
}

void StateFade::setOn(bool on) {
    const bool first = !std::exchange(_given, true);
    // The first call goes on even when it matches the initial false, and then sets the value
    // without animating.
    if (on == _on && !first)
        return;
    _on = on;
    _animation->stop();
    if (first) {
        _value = on ? 1.0 : 0.0;
        return;
    }
    // From the look shown now, so a change in mid-fade turns back smoothly.
    _animation->setStartValue(_value);
    _animation->setEndValue(on ? 1.0 : 0.0);
    _animation->start();
}
