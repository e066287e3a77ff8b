/*
 * Paints an action tile from left to right: icon box, label, chevron. The action, the hover
 * progress and the spinner phase come from the base class, so painting only reads them. The
 * label's font and room are overrides that the painting here uses too, which keeps both views of
 * the label in agreement.
 */
#include "features/home/widgets/tool_tile.h"

#include "features/home/widgets/text_run.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/spinner.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The raised colour of a hovered tile: a step lighter than the surface.
QColor raisedSurface() {
    return QColor::fromRgba(argb(AppColors::isDark() ? 0xFF1F1F23 : 0xFFFFFFFF));
}
constexpr double kPadding = 14;
constexpr double kIconBox = 40;
constexpr double kChevron = 18;
constexpr double kLabelLeft = kPadding + kIconBox + 14;
} // namespace

ToolTile::ToolTile(QWidget *parent) : QuickActionWidget(130, parent) {
    // Inside the constructor this call resolves to this class's own size hint, giving 68.
    setMinimumHeight(sizeHint().height());
}

QFont ToolTile::labelFont() const {
    return AppFonts::font(13.5, QFont::DemiBold);
}

// A tile 280 wide leaves 280 - 14 - 18 - 10 - 68 = 170 for the label; a very narrow one gives 0
// and not a negative width.
double ToolTile::labelRoom() const {
    // From after the icon's box to a gap before the chevron.
    return std::max(0.0, width() - kPadding - kChevron - 10 - kLabelLeft);
}

void ToolTile::paintEvent(QPaintEvent *) {
    const AppPalette &palette = AppPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hot = hoverValue();
    painter.setPen(QPen(blend(palette.outline, accentRed(), hot), 1));
    painter.setBrush(blend(palette.surface, raisedSurface(), hot));
    // The half-pixel inset puts the 1 px border on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

    const QRectF iconBox(kPadding, (height() - kIconBox) / 2, kIconBox, kIconBox);
    // Otherwise the border's pen would outline the icon box as well.
    painter.setPen(Qt::NoPen);
    painter.setBrush(accentSoft());
    painter.drawRoundedRect(iconBox, 11, 11);
    if (action().busy)
        paintSpinnerArc(painter, iconBox.adjusted(11, 11, -11, -11), accentRed(), 2.2, spinValue());
    else
        AppIcon::paint(painter, iconBox.adjusted(10, 10, -10, -10), action().icon, accentRed());

    // The chevron points toward the end of the line of the surrounding text direction.
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    // The box stays at the right edge in both directions; only the icon drawn in it changes.
    const QRectF chevron(width() - kPadding - kChevron, (height() - kChevron) / 2, kChevron, kChevron);
    AppIcon::paint(painter, chevron,
                   rightToLeft ? QStringLiteral("chevron-left") : QStringLiteral("chevron-right"),
                   palette.mutedText);

    drawTextRun(painter, QRectF(kLabelLeft, 0, labelRoom(), height()), action().label, labelFont(),
                palette.primaryText);
}
