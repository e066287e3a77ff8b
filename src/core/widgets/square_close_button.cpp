/*
 * Paints a rounded close button by hand and emits clicked() when the left button is released
 * inside it; the hover animation supplies the strength of the fill.
 */
#include "core/widgets/square_close_button.h"

#include "app/app_colors.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/hover_animation.h"

#include <QMouseEvent>
#include <QPainter>

SquareCloseButton::SquareCloseButton(QWidget *parent)
    : QWidget(parent), _hover(new HoverAnimation(this, 120)) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void SquareCloseButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    painter.setPen(QPen(palette.outline, 1));
    // Both ends of the blend are the text colour, so hovering changes only the opacity, from 0 to
    // 8 percent.
    painter.setBrush(
        blend(withAlpha(palette.primaryText, 0.0), withAlpha(palette.primaryText, 0.08), _hover->value()));
    // Insetting by half a pixel centres the 1-pixel outline on whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    AppIcon::paint(painter, QRectF(rect()).adjusted(9, 9, -9, -9), QStringLiteral("close"),
                   palette.secondaryText);
}

void SquareCloseButton::mouseReleaseEvent(QMouseEvent *event) {
    // Dragging off the button before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
