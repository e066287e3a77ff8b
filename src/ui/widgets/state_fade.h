#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QVariantAnimation;
class QWidget;

// How far a widget shows a state that comes and goes (selected, active), from 0 to 1, moving over
// a set time when the state changes, so its look fades instead of jumping. The first state it is
// given is taken as it is. The target repaints on every step and reads value() while it paints.
// The animation carries the given object name, so a test can find it and step it.
class StateFade : public QObject {
    Q_OBJECT
public:
    StateFade(QWidget *target, int durationMs, const QString &animationName);

    void setOn(bool on);
    bool on() const { return _on; }
    double value() const { return _value; }

private:
    QPointer<QWidget> _target;
    QVariantAnimation *_animation;
    double _value = 0;
    bool _on = false;
    bool _given = false;
};
