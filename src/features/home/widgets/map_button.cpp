/*
 * Draws a round-cornered icon button and turns clicks or accessibility presses into a stored
 * callback. setState feeds everything in: it swaps the callback, starts the active fade and turns
 * hover tracking on or off. Painting then reads the two fades, so a change of look is gradual
 * while highlighted() and iconColour() answer at once with the final state. Whether a callback is
 * held is what decides if the button is enabled.
 */
#include "features/home/widgets/map_button.h"

#include "ui/app_colors.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/state_fade.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

MapButton::MapButton(QString icon, QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::Button), _icon(std::move(icon)),
      _hover(new HoverAnimation(this, 120)),
      _activeFade(new StateFade(this, 120, QStringLiteral("map-button-active-fade"))) {
    setFixedSize(sizeHint());
}

// Tappability is compared before and after the callback is swapped, so the cursor and hover
// tracking are touched only when it flips. A new callback in place of an old one asks for no
// repaint here.
void MapButton::setState(QString tooltip, bool active, std::function<void()> onTap) {
    const bool wasTappable = tappable();
    if (toolTip() != tooltip)
        setToolTip(tooltip);
    const bool changed = active != _active || wasTappable != static_cast<bool>(onTap);
    _active = active;
    _activeFade->setOn(active);
    _onTap = std::move(onTap);
    if (wasTappable != tappable()) {
        setCursor(tappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        _hover->setEnabled(tappable());
    }
    if (changed)
        update();
    accessibleChanged();
}

QAccessible::State MapButton::accessibleState() const {
    QAccessible::State state;
    state.checkable = _active;
    state.checked = _active;
    state.disabled = !tappable();
    return state;
}

// Returns false when there is nothing to run. The callback is copied first because it may call
// setState, which would replace the function while it is still running.
bool MapButton::accessiblePress() {
    if (!_onTap)
        return false;
    const std::function<void()> tap = _onTap;
    tap();
    return true;
}

bool MapButton::highlighted() const {
    return _active || (tappable() && _hover->hovered());
}

// Being disabled outranks being active: an active button without a callback still gets the muted
// icon.
QColor MapButton::iconColour() const {
    if (!tappable())
        return AppPalette::current().mutedText;
    return highlighted() ? accentRed() : AppPalette::current().secondaryText;
}

void MapButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    // Active and hovered each fade in and out on their own; the stronger one shows.
    const double hot = std::max(_activeFade->value(), _hover->value());
    const QColor background = blend(withAlpha(palette.surface, 0.88), accentSoft(), hot);
    const QColor border = blend(palette.outline, accentRed(), hot);
    const QColor restIcon = tappable() ? palette.secondaryText : palette.mutedText;
    const QColor icon = tappable() ? blend(restIcon, accentRed(), hot) : restIcon;
    // Inset by half a pixel so the 1 px border falls on whole pixels; at 34 px the box runs from
    // 0.5 to 33.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The accent tint is see-through: lay the surface under it so the map does not show through.
    if (hot > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette.surface, 0.92));
        painter.drawRoundedRect(box, 9, 9);
    }
    painter.setBrush(background);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, 9, 9);
    AppIcon::paint(painter, QRectF(rect()).adjusted(8, 8, -8, -8), _icon, icon);
}

void MapButton::mousePressEvent(QMouseEvent *event) {
    // QWidget ignores a press by default and it would pass on to the parent. Accepting it keeps
    // the click here, and the release follows to this widget.
    event->accept();
}

void MapButton::mouseReleaseEvent(QMouseEvent *event) {
    // A release outside the button drops the click, so a press can be abandoned by dragging away.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !_onTap)
        return;
    // The tap may rebuild this button's state; call a copy.
    const std::function<void()> tap = _onTap;
    tap();
}
