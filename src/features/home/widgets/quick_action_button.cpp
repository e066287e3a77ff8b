/*
 * Paints a quick action as a rounded chip with its icon and label centred as one block. The base
 * class holds the action, the hover and the spinner's turn and handles taps; this class supplies
 * the look and the label's measurements. The base measures with labelFont() and labelRoom() to
 * decide on a tooltip, so painting has to use the same two.
 */
#include "features/home/widgets/quick_action_button.h"

#include "features/home/widgets/dashboard_colours.h"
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
constexpr double kIconSize = 15;
constexpr double kGap = 6;
} // namespace

QuickActionButton::QuickActionButton(QWidget *parent) : QuickActionWidget(120, parent) {}

QFont QuickActionButton::labelFont() const {
    return AppFonts::font(11.5, QFont::Medium);
}

double QuickActionButton::labelRoom() const {
    // What is left after 12 pixels of margin, the icon and the gap: 87 at a width of 120. A very
    // narrow chip gives 0, not a negative width.
    return std::max(0.0, width() - 12 - kIconSize - kGap);
}

void QuickActionButton::paintEvent(QPaintEvent *) {
    const AppPalette &palette = AppPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hot = hoverValue();
    painter.setPen(QPen(blend(dashboardFaintDivider(), accentRed(), hot), 1));
    painter.setBrush(dashboardChipColour());
    // Half a pixel inwards, so that the 1-pixel outline lies wholly inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, 10, 10);
    if (hot > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accentSoft(), accentSoft().alphaF() * hot));
        painter.drawRoundedRect(box, 10, 10);
    }

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double room = labelRoom();
    const QString label = metrics.elidedText(action().label, Qt::ElideRight, room);
    const double contentWidth = kIconSize + kGap + metrics.horizontalAdvance(label);
    // Centred by the cut label's width: a 60-pixel label in a 120-pixel chip makes a block of 81,
    // which starts at 19.5.
    const double left = (width() - contentWidth) / 2;
    const QRectF iconBox(left, (height() - kIconSize) / 2, kIconSize, kIconSize);
    QColor labelColour;
    // Spinner and icon share one box, so the label does not move when the action turns busy.
    if (action().busy) {
        paintSpinnerArc(painter, iconBox.adjusted(1, 1, -1, -1), accentRed(), 2, spinValue());
        labelColour = palette.mutedText;
    } else {
        AppIcon::paint(painter, iconBox, action().icon, blend(palette.secondaryText, accentRed(), hot));
        labelColour = blend(palette.primaryText, accentRed(), hot);
    }
    drawTextRun(painter, QRectF(iconBox.right() + kGap, 0, room, height()), label, font, labelColour);
}
