/*
 * Turns the button's state into a Look: busy, hover and focus are read whenever look() runs, so no
 * colour is stored here.
 */
#include "features/auth/auth_primary_button.h"

#include "features/auth/auth_palette.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/hover_animation.h"

AuthPrimaryButton::AuthPrimaryButton(std::function<void()> action, bool showArrow, QWidget *parent)
    : PaintedButton(QString(), 140, 1200, parent), _action(std::move(action)), _showArrow(showArrow) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &PaintedButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button made without an action does nothing
        // when clicked.
        if (_action)
            _action();
    });
}

QColor AuthPrimaryButton::fillColour() const {
    const QColor accent = auth_palette::accentRed();
    // Busy comes before hover: the fill is then a fixed mix of the page colour and the accent, and
    // the mouse does not lighten it.
    if (busy())
        return blend(auth_palette::background(), accent, 0.55);
    return blend(accent, QColor(255, 255, 255), 0.08 * hoverValue());
}

PaintedButton::Look AuthPrimaryButton::look() const {
    const QColor white(255, 255, 255);
    Look look;
    look.radius = 14;
    look.fill = fillColour();
    look.sheen = blend(look.fill, white, 0.07);
    if (hasFocus() && !busy())
        look.innerLine = QColor(255, 255, 255, 150);
    look.font = AppFonts::font(15.5, QFont::DemiBold, tracking(0.1));
    look.ink = white;
    look.labelInk = white;
    look.spinnerSide = 22;
    look.spinnerStroke = 2.5;
    look.spinnerColour = white;
    if (_showArrow)
        look.trailingArrow = Look::Arrow{white, auth_palette::accentRed()};
    return look;
}
