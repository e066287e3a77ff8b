#include "features/account/account_button.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/text_block.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

AccountButton::AccountButton(Kind kind, QString label, std::function<QColor()> colour, QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::Button), _kind(kind), _label(std::move(label)),
      _colour(std::move(colour)), _hover(new HoverAnimation(this, 120)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(1400);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AccountButton::setLabel(const QString &label) {
    _label = label;
    updateGeometry();
    update();
    accessibleChanged();
}

void AccountButton::setIcon(const QString &iconName) {
    _icon = iconName;
    updateGeometry();
    update();
}

void AccountButton::setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    _hover->setEnabled(!busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (busy)
        _spin.start();
    else
        _spin.stop();
    update();
    accessibleChanged();
}

QAccessible::State AccountButton::accessibleState() const {
    QAccessible::State state;
    state.busy = _busy;
    return state;
}

bool AccountButton::accessiblePress() {
    if (!acceptsTaps())
        return false;
    emit clicked();
    return true;
}

QFont AccountButton::_font() const {
    return AppFonts::font(13.5, QFont::DemiBold, tracking(0.1));
}

QSize AccountButton::sizeHint() const {
    if (_kind == Kind::icon)
        return {36, 36};
    const QFontMetricsF metrics(_font());
    const double pad = _kind == Kind::text ? 12 : 20;
    const double iconWidth = _icon.isEmpty() ? 0 : 24;
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(_label) + 2 * pad + iconWidth)), 40};
}

void AccountButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QColor colour = _colour();
    const double hover = _hover->value();
    const bool enabled = isEnabled();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = _kind == Kind::icon ? box.height() / 2 : 10;

    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    QColor ink = colour;
    switch (_kind) {
    case Kind::filled:
        fill = blend(colour, colour.lighter(112), hover);
        if (!enabled && !_busy)
            fill = withAlpha(colour, 0.45);
        ink = Qt::white;
        break;
    case Kind::outlined:
        fill = withAlpha(colour, 0.10 * hover);
        border = blend(palette.outline, colour, 0.35 + 0.65 * hover);
        ink = palette.primaryText;
        break;
    case Kind::text:
        fill = withAlpha(colour, 0.10 * hover);
        break;
    case Kind::icon:
        fill = withAlpha(palette.primaryText, 0.04 + 0.06 * hover);
        border = palette.outline;
        ink = blend(palette.secondaryText, palette.primaryText, hover);
        break;
    }
    if (hasFocus() && _kind != Kind::filled)
        border = colour;
    painter.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);

    if (_busy) {
        const double side = 18;
        const QRectF spinner(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        paintSpinnerArc(painter, spinner, Qt::white, 2, _spin.currentValue().toDouble());
        return;
    }
    if (_kind == Kind::icon) {
        AppIcon::paint(painter, QRectF(box.center().x() - 9, box.center().y() - 9, 18, 18), _icon, ink);
        return;
    }
    const QFont font = _font();
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(_label);
    const double iconWidth = _icon.isEmpty() ? 0 : 24;
    double x = box.center().x() - (textWidth + iconWidth) / 2;
    if (!_icon.isEmpty()) {
        AppIcon::paint(painter, QRectF(x, box.center().y() - 9, 18, 18), _icon, ink);
        x += iconWidth;
    }
    painter.setFont(font);
    painter.setPen(enabled ? ink : withAlpha(ink, 0.6));
    painter.setLayoutDirection(hasArabicScript(_label) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(QRectF(x, box.top(), textWidth + 1, box.height()),
                     Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, _label);
}

void AccountButton::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressed = event->button() == Qt::LeftButton;
}

void AccountButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool tap =
        _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap && acceptsTaps())
        emit clicked();
}

void AccountButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
