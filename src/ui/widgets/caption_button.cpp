/*
 * Paints a small fixed-size button and runs one callback when it is tapped. Mouse releases and
 * assistive presses both end in _onTap, while the HoverAnimation made in the constructor triggers
 * the repaints during which the two colour getters are read.
 */
#include "ui/widgets/caption_button.h"

#include "ui/app_colors.h"
#include "ui/l10n/gen/accessibility_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"

#include <QMouseEvent>
#include <QPainter>

CaptionButton::CaptionButton(QString icon, std::function<void()> onTap, bool isClose,
                             std::function<QColor()> iconColour, QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::Button), _icon(std::move(icon)),
      _onTap(std::move(onTap)), _isClose(isClose), _iconColour(std::move(iconColour)),
      _hover(new HoverAnimation(this, 90)) {
    setFixedSize(sizeHint());
    setCursor(Qt::ArrowCursor);
}

bool CaptionButton::hovered() const {
    return _hover->hovered();
}

QColor CaptionButton::backgroundColour() const {
    // Both ends of the blend are the same colour and differ only in alpha, so halfway through its
    // fade the close box is half-opaque red.
    const QColor hot = _isClose ? QColor::fromRgba(argb(0xFFE81123)) : withAlpha(Qt::white, 0.08);
    return blend(withAlpha(hot, 0), hot, _hover->value());
}

QColor CaptionButton::iconColour() const {
    if (_isClose) {
        // hovered() flips at once while the background is still fading, so the icon turns white
        // before the red is full.
        if (hovered())
            return Qt::white;
        return _iconColour ? _iconColour() : QColor(Qt::white);
    }
    // The minimise button keeps its own colour, which follows the mode so it stays visible.
    return _iconColour ? _iconColour() : AppPalette::current().secondaryText;
}

QString CaptionButton::accessibleText() const {
    return AppLocalizations::of(this).pick(_isClose ? accessibility_texts::kClose
                                                    : accessibility_texts::kMinimize);
}

bool CaptionButton::accessiblePress() {
    if (!_onTap)
        return false;
    _onTap();
    return true;
}

void CaptionButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColour());
    // The margins leave 46 - 28 = 18 by 32 - 14 = 18, a square for the icon.
    AppIcon::paint(painter, QRectF(rect()).adjusted(14, 7, -14, -7), _icon, iconColour());
}

void CaptionButton::mousePressEvent(QMouseEvent *event) {
    event->accept();
}

void CaptionButton::mouseReleaseEvent(QMouseEvent *event) {
    // Qt sends the release to the pressed widget even after the pointer has left it, so dragging
    // off the box cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}
