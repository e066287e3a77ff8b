/*
 * Draws an on/off switch and turns input into requests. A left release inside the enabled switch,
 * or an accessibility press, only emits toggled with the opposite of _checked; what is shown
 * changes when setChecked is called. setChecked drives _position between 0 and 1, through _move
 * when visible and at once when not, and paintEvent takes both the track colour and the knob's
 * place from it.
 */
#include "ui/widgets/toggle_switch.h"

#include "ui/app_colors.h"
#include "ui/widgets/hover_animation.h"

#include <QMouseEvent>
#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget *parent, QSize size)
    : QWidget(parent), AccessibleControl(this, QAccessible::CheckBox), _size(size) {
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    _move.setDuration(200);
    _move.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _position = v.toDouble();
        update();
    });
}

void ToggleSwitch::setChecked(bool checked) {
    if (checked == _checked)
        return;
    _checked = checked;
    accessibleChanged();
    _move.stop();
    // Starting at the present _position lets a change in mid-move turn back from there, say from
    // 0.4, without a jump.
    _move.setStartValue(_position);
    _move.setEndValue(checked ? 1.0 : 0.0);
    if (isVisible())
        _move.start();
    else {
        _position = checked ? 1.0 : 0.0;
        update();
    }
}

void ToggleSwitch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QColor off =
        AppColors::isDark() ? QColor::fromRgba(argb(0xFF3A3A40)) : QColor::fromRgba(argb(0xFFC3C8D0));
    const QColor track = blend(off, accentRed(), _position);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? track : withAlpha(track, 0.5));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const double knob = box.height() - 6;
    // At the default 40 by 22 the box is 38 by 20 and the knob 14, so x runs from 4 (off) to 22
    // (on).
    const double x = box.left() + 3 + (box.width() - 6 - knob) * _position;
    painter.setBrush(_position > 0.5 ? QColor(Qt::white) : blend(palette.surface, QColor(Qt::white), 0.9));
    painter.drawEllipse(QRectF(x, box.top() + 3, knob, knob));
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEnabled())
        emit toggled(!_checked);
}

QAccessible::State ToggleSwitch::accessibleState() const {
    QAccessible::State state;
    state.checkable = true;
    state.checked = _checked;
    return state;
}

bool ToggleSwitch::accessiblePress() {
    if (!isEnabled())
        return false;
    emit toggled(!_checked);
    return true;
}
