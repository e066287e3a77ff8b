#pragma once

#include "ui/app_colors.h"

#include <QColor>

// The two colours the dashboard's cards share beyond the palette.
// Chips (action buttons, the usage ring's track): FF121215 dark, FFE4E8EE light.
inline QColor dashboardChipColour() {
    return QColor::fromRgba(argb(AppColors::isDark() ? 0xFF121215 : 0xFFE4E8EE));
}
// Faint dividers and chip borders: FF1E1E22 dark, FFE2E5EA light.
inline QColor dashboardFaintDivider() {
    return QColor::fromRgba(argb(AppColors::isDark() ? 0xFF1E1E22 : 0xFFE2E5EA));
}
