#pragma once

#include <QString>

// Light and dark look of the whole app; stored in the preferences as "light" or "dark".
enum class AppThemeMode { dark, light };

inline QString themeModeName(AppThemeMode mode) {
    return mode == AppThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
}
