#pragma once

#include "ui/widgets/accessible_control.h"

#include <QVariantAnimation>
#include <QWidget>

// An on/off switch: on in the accent colour with the knob at the right, off in grey with the
// knob at the left, moving over 200 ms. A tap does not change it by itself: it reports the
// opposite of its value (toggled), and the owner decides what the switch shows (setChecked), so
// a value that could not be stored can be put back. Its owner names it after the row it sits in.
class ToggleSwitch : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr, QSize size = {40, 22});

    bool isChecked() const { return _checked; }
    void setChecked(bool checked);
    QSize sizeHint() const override { return _size; }
    QAccessible::State accessibleState() const override;
    bool accessiblePress() override;

signals:
    void toggled(bool requested);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QSize _size;
    bool _checked = false;
    double _position = 0;
    QVariantAnimation _move;
};
