/*
 * Paints the eye and keeps its accessible name in step with its state. A click does not change
 * _visible here: the owner listens for it, changes the field and then calls setVisibleText, which
 * renews the name and the icon.
 */
#include "features/auth/auth_visibility_button.h"

#include "features/auth/auth_palette.h"
#include "ui/l10n/gen/accessibility_texts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"

#include <QEvent>

#include <QPainter>

AuthVisibilityButton::AuthVisibilityButton(QWidget *parent)
    : QAbstractButton(parent), _hover(new HoverAnimation(this, 120)) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    _describe();
}

void AuthVisibilityButton::setVisibleText(bool visible) {
    _visible = visible;
    _describe();
    update();
}

void AuthVisibilityButton::_describe() {
    setAccessibleName(AppLocalizations::of(this).pick(_visible ? accessibility_texts::kHidePassword
                                                               : accessibility_texts::kShowPassword));
}

void AuthVisibilityButton::changeEvent(QEvent *event) {
    // The name is looked up through the widget, so a new parent may bring another locale.
    // AuthPasswordField creates the button without a parent, and it is named again once it is
    // given one.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange)
        _describe();
    QAbstractButton::changeEvent(event);
}

QString AuthVisibilityButton::iconName() const {
    return _visible ? QStringLiteral("eye-off-outline") : QStringLiteral("eye-outline");
}

void AuthVisibilityButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_hover->value() > 0) {
        painter.setPen(Qt::NoPen);
        // The white veil grows with the hover value up to an alpha of 14; halfway it is 7.
        painter.setBrush(QColor(255, 255, 255, static_cast<int>(14 * _hover->value())));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    const QColor colour = blend(auth_palette::mutedText(), auth_palette::secondaryText(), _hover->value());
    // Centred in the fixed 36 by 36 button: 8 + 20 + 8.
    AppIcon::paint(painter, QRectF(8, 8, 20, 20), iconName(), colour);
}
