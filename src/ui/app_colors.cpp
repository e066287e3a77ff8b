/*
 * Holds the current accent and mode and derives the app's colours from them. Setters only write
 * the shared state; the colour functions read it anew on each call and cache nothing, so a colour
 * kept by a caller goes stale after a change. The two role palettes depend on the mode alone, not
 * on the accent.
 */
#include "ui/app_colors.h"

namespace {

struct ColourState {
    AppAccent accent = AppAccent::ruby;
    bool dark = true;
};

ColourState &state() {
    static ColourState current;
    return current;
}

// Blends each channel, alpha included: t = 0 gives a and t = 1 gives b.
QColor lerp(const QColor &a, const QColor &b, double t) {
    const auto mix = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

} // namespace

AppAccent AppColors::accent() {
    return state().accent;
}

void AppColors::setAccent(AppAccent accent) {
    state().accent = accent;
}

bool AppColors::isDark() {
    return state().dark;
}

void AppColors::setDark(bool dark) {
    state().dark = dark;
}

const AppPalette &AppPalette::forMode(bool dark) {
    // Initialised by position, so the values must stay in the order of AppPalette's fields. Both
    // palettes live until the program ends, which keeps the returned reference valid.
    static const AppPalette darkPalette{
        QColor::fromRgba(argb(0xFF0A0A0B)), QColor::fromRgba(argb(0xFF17171A)),
        QColor::fromRgba(argb(0xFF27272B)), QColor::fromRgba(argb(0xFFF2F2F3)),
        QColor::fromRgba(argb(0xFFA1A1A6)), QColor::fromRgba(argb(0xFF6C6C72)),
        QColor::fromRgba(argb(0xFF2ECC71)), QColor::fromRgba(argb(0xFFF0A030)),
    };
    static const AppPalette lightPalette{
        QColor::fromRgba(argb(0xFFDDE1E7)), QColor::fromRgba(argb(0xFFF8F9FB)),
        QColor::fromRgba(argb(0xFFCDD2DA)), QColor::fromRgba(argb(0xFF11141A)),
        QColor::fromRgba(argb(0xFF4A515C)), QColor::fromRgba(argb(0xFF7C838F)),
        QColor::fromRgba(argb(0xFF119150)), QColor::fromRgba(argb(0xFFC97A0B)),
    };
    return dark ? darkPalette : lightPalette;
}

QColor accentColor(AppAccent accent, bool dark) {
    switch (accent) {
    case AppAccent::ruby:
        return QColor::fromRgba(argb(dark ? 0xFFE23A3F : 0xFFB91F2B));
    case AppAccent::ocean:
        return QColor::fromRgba(argb(dark ? 0xFF3B82F6 : 0xFF2563C7));
    case AppAccent::violet:
        return QColor::fromRgba(argb(dark ? 0xFF9B6CFF : 0xFF7046C7));
    case AppAccent::emerald:
        return QColor::fromRgba(argb(dark ? 0xFF20B981 : 0xFF087F5B));
    case AppAccent::amber:
        return QColor::fromRgba(argb(dark ? 0xFFF0A030 : 0xFFB86A08));
    }
    return QColor::fromRgba(argb(dark ? 0xFFE23A3F : 0xFFB91F2B));
}

// Follows the chosen accent, so with ocean this is a blue.
QColor accentRed() {
    return accentColor(AppColors::accent(), AppColors::isDark());
}

QColor accentSoft() {
    return withAlpha(accentRed(), AppColors::isDark() ? 0.13 : 0.10);
}

QColor accentRedDark() {
    // Each colour channel keeps 58 % of its value: dark ruby's red of 226 becomes about 131, while
    // alpha stays opaque.
    return lerp(accentRed(), QColor(0, 0, 0), 0.42);
}

QColor mapLand() {
    return QColor::fromRgba(argb(AppColors::isDark() ? 0xFF212127 : 0xFFF4F6F9));
}

QColor mapLandBorder() {
    return QColor::fromRgba(argb(AppColors::isDark() ? 0xFF35353D : 0xFFAEB5C0));
}
