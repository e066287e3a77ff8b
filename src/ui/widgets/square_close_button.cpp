/*
 * Paints itself from the current palette and the hover value, and turns a left release inside it
 * and a press from assistive technology into the same clicked() signal.
 */
#include "ui/widgets/square_close_button.h"

#include "ui/app_colors.h"
#include "ui/l10n/gen/accessibility_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"

#include <QMouseEvent>
#include <QPainter>

SquareCloseButton::SquareCloseButton(QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::Button), _hover(new HoverAnimation(this, 120)) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

QString SquareCloseButton::accessibleText() const {
    return AppLocalizations::of(this).pick(accessibility_texts::kClose);
}

bool SquareCloseButton::accessiblePress() {
    emit clicked();
    return true;
}

void SquareCloseButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    painter.setPen(QPen(palette.outline, 1));
    painter.setBrush(
        blend(withAlpha(palette.primaryText, 0.0), withAlpha(palette.primaryText, 0.08), _hover->value()));
    // Inset by half a pixel, so the 1 px outline falls on whole pixels and is not cut off at the
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    // 9 px off each side of the 34 px square leaves a 16 px box for the cross.
    AppIcon::paint(painter, QRectF(rect()).adjusted(9, 9, -9, -9), QStringLiteral("close"),
                   palette.secondaryText);
}

void SquareCloseButton::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
