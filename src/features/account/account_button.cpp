/*
 * Gives PaintedButton the size and the look of the four account button kinds. sizeHint() and
 * look() share _font(), so the measured label matches the painted one. The colour is a function
 * called anew for each look, so a changed palette shows at the next paint.
 */
#include "features/account/account_button.h"

#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/hover_animation.h"

#include <QFontMetricsF>

#include <cmath>

AccountButton::AccountButton(Kind kind, QString label, std::function<QColor()> colour, QWidget *parent)
    : PaintedButton(std::move(label), 120, 1400, parent), _kind(kind), _colour(std::move(colour)) {
    setFocusPolicy(Qt::StrongFocus);
}

QFont AccountButton::_font() const {
    return AppFonts::font(13.5, QFont::DemiBold, tracking(0.1));
}

QSize AccountButton::sizeHint() const {
    if (_kind == Kind::icon)
        return {36, 36};
    const QFontMetricsF metrics(_font());
    const double pad = _kind == Kind::text ? 12 : 20;
    const double iconWidth = icon().isEmpty() ? 0 : 24;
    // A filled button with a 60-pixel label and an icon is 60 + 2 * 20 + 24 = 124 wide; rounding
    // up keeps the label from being clipped.
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(label()) + 2 * pad + iconWidth)), 40};
}

PaintedButton::Look AccountButton::look() const {
    const AppPalette &palette = AppPalette::current();
    const QColor colour = _colour();
    const double hover = hoverValue();
    Look look;
    look.border = Qt::transparent;
    look.ink = colour;
    switch (_kind) {
    case Kind::filled:
        look.fill = blend(colour, colour.lighter(112), hover);
        // A busy button keeps its full colour even when disabled; only an idle disabled one fades.
        if (!isEnabled() && !busy())
            look.fill = withAlpha(colour, 0.45);
        look.ink = Qt::white;
        break;
    case Kind::outlined:
        look.fill = withAlpha(colour, 0.10 * hover);
        // The border is 35 percent tinted at rest and reaches the full colour at hover 1.
        look.border = blend(palette.outline, colour, 0.35 + 0.65 * hover);
        look.ink = palette.primaryText;
        break;
    case Kind::text:
        look.fill = withAlpha(colour, 0.10 * hover);
        break;
    case Kind::icon:
        look.fill = withAlpha(palette.primaryText, 0.04 + 0.06 * hover);
        look.border = palette.outline;
        look.ink = blend(palette.secondaryText, palette.primaryText, hover);
        break;
    }
    // This comes after the switch so that focus overrides the border chosen there. A filled button
    // shows no focus border, as its fill already has that colour.
    if (hasFocus() && _kind != Kind::filled)
        look.border = colour;
    // The round button's icon sits alone in the middle.
    look.radius = _kind == Kind::icon ? (height() - 1) / 2.0 : 10;
    look.iconAdvance = _kind == Kind::icon ? 18 : 24;
    // Only the label fades when disabled; look.ink keeps its strength.
    look.labelInk = isEnabled() ? look.ink : withAlpha(look.ink, 0.6);
    look.font = _font();
    return look;
}
