#pragma once

#include "ui/app_accent.h"

#include <QColor>

// What every colour function reads at the moment it is called: the current accent and whether
// the dark mode is on. Process-wide, set by ThemeController and never reset, so a view that reads
// its colours while it paints follows a theme change without being told what changed.
class AppColors {
public:
    AppColors() = delete;

    static AppAccent accent();
    static void setAccent(AppAccent accent);
    static bool isDark();
    static void setDark(bool dark);
};

// The palette by role, for the current mode.
struct AppPalette {
    QColor windowBackground;
    QColor surface;
    QColor outline;
    QColor primaryText;
    QColor secondaryText;
    QColor mutedText;
    QColor success;
    QColor warning;

    static const AppPalette &forMode(bool dark);
    static const AppPalette &current() { return forMode(AppColors::isDark()); }
};

// The accent's colour for the given accent and mode, and for the current ones.
QColor accentColor(AppAccent accent, bool dark);
QColor accentRed();
// The accent at 13 % opacity in dark mode, 10 % in light mode.
QColor accentSoft();
// The accent taken 42 % of the way toward opaque black.
QColor accentRedDark();
QColor mapLand();
QColor mapLandBorder();

// A colour given as ARGB hexadecimal, alpha first, as the design writes them.
inline constexpr QRgb argb(unsigned value) {
    return static_cast<QRgb>(value);
}
inline QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}
