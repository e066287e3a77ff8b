#include "ui/widgets/action_button.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/spinner.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ActionButton::ActionButton(QString icon, QString label, Style style, QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::Button), _icon(std::move(icon)),
      _label(std::move(label)), _style(style), _hover(new HoverAnimation(this, 120)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(1400);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void ActionButton::setLabel(QString label) {
    _label = std::move(label);
    updateGeometry();
    update();
    accessibleChanged();
}

void ActionButton::setIcon(QString icon) {
    _icon = std::move(icon);
    update();
}

void ActionButton::setBusy(bool busy) {
    _busy = busy;
    _hover->setEnabled(!busy && isEnabled());
    busy ? _spin.start() : _spin.stop();
    update();
    accessibleChanged();
}

QFont ActionButton::_font() const {
    return AppFonts::font(13, QFont::DemiBold);
}

QSize ActionButton::sizeHint() const {
    const int iconWidth = _icon.isEmpty() ? 0 : 18 + 8;
    return {QFontMetrics(_font()).horizontalAdvance(_label) + iconWidth + (_style == Style::text ? 16 : 32),
            38};
}

void ActionButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QColor accent = _colour ? _colour() : accentRed();
    const double hover = _hover->value();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor ink;
    if (_style == Style::filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(blend(accent, accent.lighter(115), hover));
        painter.drawRoundedRect(box, 10, 10);
        ink = Qt::white;
    } else {
        if (_style == Style::outlined) {
            painter.setPen(QPen(blend(palette.outline, accent, 0.35 + 0.4 * hover), 1));
            painter.setBrush(withAlpha(accent, 0.08 * hover));
            painter.drawRoundedRect(box, 10, 10);
        } else if (hover > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(accent, 0.10 * hover));
            painter.drawRoundedRect(box, 8, 8);
        }
        ink = accent;
    }
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QFontMetricsF metrics(_font());
    const double textWidth = metrics.horizontalAdvance(_label);
    const double iconWidth = (_icon.isEmpty() && !_busy) ? 0 : 18 + 8;
    double x = (width() - textWidth - iconWidth) / 2;
    if (iconWidth > 0) {
        const QRectF iconBox(x, (height() - 18) / 2.0, 18, 18);
        if (_busy)
            paintSpinnerArc(painter, iconBox.adjusted(1.5, 1.5, -1.5, -1.5), ink, 2,
                            _spin.currentValue().toDouble());
        else
            AppIcon::paint(painter, iconBox, _icon, ink);
        x += iconWidth;
    }
    painter.setFont(_font());
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, textWidth + 2, height()),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::AlignAbsolute, _label);
}

void ActionButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !_busy && isEnabled() &&
        rect().contains(event->position().toPoint()))
        emit clicked();
}

QAccessible::State ActionButton::accessibleState() const {
    QAccessible::State state;
    state.busy = _busy;
    return state;
}

bool ActionButton::accessiblePress() {
    if (_busy || !isEnabled())
        return false;
    emit clicked();
    return true;
}

void ActionButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange)
        _hover->setEnabled(isEnabled() && !_busy);
    QWidget::changeEvent(event);
}
