/*
 * Draws the filled, outlined rounded rectangle behind a card, in the current palette's colours.
 */
#include "ui/widgets/card_frame.h"

#include "ui/app_colors.h"

#include <QPainter>

namespace {

constexpr double kRadius = 14;

} // namespace

void paintCardFrame(QPainter &painter, const QRectF &rect) {
    const AppPalette &palette = AppPalette::current();
    painter.setPen(QPen(palette.outline, 1));
    painter.setBrush(palette.surface);
    // A 1 px pen straddles its path, so the half-pixel inset keeps the whole border inside `rect`.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}
