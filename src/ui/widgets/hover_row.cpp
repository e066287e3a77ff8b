/*
 * Gives painted rows their shared tap and hover behaviour. A mouse release and an assistive press
 * both ask acceptsTaps() before they emit clicked(), and the hover calls pass through to an
 * optional HoverAnimation.
 */
#include "ui/widgets/hover_row.h"

#include "ui/widgets/hover_animation.h"

#include <QMouseEvent>

HoverRow::HoverRow(QAccessible::Role role, int hoverMs, QWidget *parent, bool tappable)
    : QWidget(parent), AccessibleControl(this, tappable ? role : QAccessible::StaticText),
      _tappable(tappable) {
    // Returning here leaves _hover null, so hoverValue() stays 0 and setHoverEnabled() does
    // nothing.
    if (!_tappable) {
        setFocusPolicy(Qt::NoFocus);
        return;
    }
    setCursor(Qt::PointingHandCursor);
    if (hoverMs > 0)
        _hover = new HoverAnimation(this, hoverMs);
}

bool HoverRow::accessiblePress() {
    if (!acceptsTaps())
        return false;
    emit clicked();
    return true;
}

double HoverRow::hoverValue() const {
    return _hover ? _hover->value() : 0.0;
}

bool HoverRow::hovered() const {
    return _hover && _hover->hovered();
}

void HoverRow::setHoverEnabled(bool enabled) {
    if (_hover)
        _hover->setEnabled(enabled);
}

void HoverRow::mouseReleaseEvent(QMouseEvent *event) {
    // tapArea() is virtual, so a subclass can limit which part of the row counts.
    if (event->button() == Qt::LeftButton && acceptsTaps() && tapArea().contains(event->position().toPoint()))
        emit clicked();
}
