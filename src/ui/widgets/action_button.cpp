/*
 * Turns the style, the colour source and the hover progress into the width and the Look that the
 * base painted button works from. sizeHint() and look() have to agree on the font and on the 18 +
 * 8 px icon advance, or the label would no longer fit the width reserved for it.
 */
#include "ui/widgets/action_button.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/hover_animation.h"

#include <QFontMetrics>

ActionButton::ActionButton(QString icon, QString label, Style style, QWidget *parent)
    : PaintedButton(std::move(label), 120, 1400, parent), _style(style) {
    setIcon(icon);
}

QFont ActionButton::_font() const {
    return AppFonts::font(13, QFont::DemiBold);
}

QSize ActionButton::sizeHint() const {
    const int iconWidth = icon().isEmpty() ? 0 : 18 + 8;
    // The side padding differs by style: a 60 px label with an icon asks for 60 + 26 + 32 = 118 px
    // when filled, and 102 as plain text.
    return {QFontMetrics(_font()).horizontalAdvance(label()) + iconWidth + (_style == Style::text ? 16 : 32),
            38};
}

PaintedButton::Look ActionButton::look() const {
    const AppPalette &palette = AppPalette::current();
    // The callback is asked on every call, so a colour that follows the theme is never frozen.
    const QColor accent = _colour ? _colour() : accentRed();
    const double hover = hoverValue();
    Look look;
    switch (_style) {
    case Style::filled:
        look.fill = blend(accent, accent.lighter(115), hover);
        look.ink = Qt::white;
        break;
    case Style::outlined:
        look.border = blend(palette.outline, accent, 0.35 + 0.4 * hover);
        look.fill = withAlpha(accent, 0.08 * hover);
        look.ink = accent;
        break;
    case Style::text:
        look.radius = 8;
        look.fill = withAlpha(accent, 0.10 * hover);
        look.ink = accent;
        break;
    }
    look.labelInk = look.ink;
    look.contentOpacity = isEnabled() ? 1 : 0.5;
    look.font = _font();
    look.iconAdvance = 18 + 8;
    look.spinnerAlone = false;
    look.spinnerSide = 15;
    look.spinnerColour = look.ink;
    return look;
}
