/*
 * Paints a whole row by hand and runs a stored callback when it is tapped. Presses are recorded
 * here, and a release goes on to the base row only after a left press; the base's clicked signal
 * then runs the callback. The base row's hover value drives both the pill behind the row and the
 * colour of the chevron.
 */
#include "features/account/manage_item.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/text_block.h"

#include <QMouseEvent>
#include <QPainter>

ManageItem::ManageItem(QString icon, QString label, bool destructive, std::function<void()> onTap,
                       QWidget *parent)
    : HoverRow(QAccessible::Button, 120, parent), _icon(std::move(icon)), _label(std::move(label)),
      _destructive(destructive), _onTap(std::move(onTap)) {
    setFixedHeight(60);
    // Calling an empty std::function throws, so clicked must come only from a row with a callback;
    // acceptsTaps() tells whether there is one.
    connect(this, &HoverRow::clicked, this, [this] { _onTap(); });
}

void ManageItem::setLabel(const QString &label) {
    _label = label;
    update();
    // The label is also the accessible text, so a new label has to be announced as well as
    // repainted.
    accessibleChanged();
}

void ManageItem::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QColor neutralHover =
        AppColors::isDark() ? withAlpha(Qt::white, 0.045) : withAlpha(Qt::black, 0.04);
    // A pill inside the row, so the list card's rounded corners stay clean.
    painter.setPen(Qt::NoPen);
    // The hover value scales the pill's opacity: in dark mode a value of 0.5 turns 0.045 into
    // 0.0225, and 0 hides the pill.
    painter.setBrush(withAlpha(neutralHover, neutralHover.alphaF() * hoverValue()));
    painter.drawRoundedRect(QRectF(rect()).adjusted(6, 4, -6, -4), 12, 12);

    const QColor ink = _destructive ? accentRed() : palette.primaryText;
    const QRectF tile(18, (height() - 36) / 2.0, 36, 36);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_destructive
                         ? withAlpha(accentRed(), 0.12)
                         : (AppColors::isDark() ? withAlpha(Qt::white, 0.06) : withAlpha(Qt::black, 0.05)));
    painter.drawRoundedRect(tile, 10, 10);
    AppIcon::paint(painter, tile.adjusted(8, 8, -8, -8), _icon, _destructive ? ink : palette.secondaryText);

    const QRectF chevron(width() - 18 - 20, (height() - 20) / 2.0, 20, 20);
    AppIcon::paint(painter, chevron, this->chevron(),
                   blend(palette.mutedText, palette.secondaryText, hoverValue()));

    const QFont font = AppFonts::font(14.5, QFont::Medium);
    const TextBlock label{_label, font, 1, hasArabicScript(_label)};
    // The 30 pixels are the gaps around the label, 16 after the tile and 14 before the chevron. In
    // a row 600 wide the tile ends at 54 and the chevron starts at 562, so the label gets 478.
    const double h = label.height(chevron.left() - tile.right() - 30);
    label.paint(painter, QRectF(tile.right() + 16, (height() - h) / 2, chevron.left() - tile.right() - 30, h),
                ink);
}

void ManageItem::mousePressEvent(QMouseEvent *event) {
    event->accept();
    _pressed = event->button() == Qt::LeftButton;
}

// Only a release that follows a press on the row is a tap.
void ManageItem::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool pressed = _pressed;
    // Cleared before the base handler runs, so one press serves at most one release.
    _pressed = false;
    if (pressed)
        HoverRow::mouseReleaseEvent(event);
}
