#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QWidget;

// How far a widget is "hovered", from 0 to 1, moving over a short time when the pointer enters
// or leaves, so hover colours fade instead of jumping. The target repaints on every step; it
// reads value() while it paints.
class HoverAnimation : public QObject {
    Q_OBJECT
public:
    HoverAnimation(QWidget *target, int durationMs);

    double value() const { return _value; }
    bool hovered() const { return _hovered; }
    // A disabled or busy target can refuse hovering; it then fades back to 0.
    void setEnabled(bool enabled);

signals:
    void hoveredChanged(bool hovered);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _moveTo(bool hovered);

    QPointer<QWidget> _target;
    QVariantAnimation _animation;
    double _value = 0;
    bool _hovered = false;
    bool _enabled = true;
};

// Linear blend of two colours, t in [0, 1].
QColor blend(const QColor &from, const QColor &to, double t);
