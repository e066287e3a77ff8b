/*
 * Fills one mode's theme values and translates them into a QPalette for Qt's own widgets. The mode
 * comes from the argument but the accent from AppColors, so the result is a snapshot that must be
 * built again when either changes.
 */
#include "ui/app_theme.h"

#include "ui/app_colors.h"

namespace {
QColor c(unsigned value) {
    return QColor::fromRgba(argb(value));
}
} // namespace

AppThemeData themeFor(bool dark) {
    AppThemeData t{};
    t.dark = dark;
    // Only this colour follows the accent; the error colour below stays red under every accent.
    t.primary = accentColor(AppColors::accent(), dark);
    t.onPrimary = dark ? Qt::black : Qt::white;
    t.secondary = c(dark ? 0xFF2ECC71 : 0xFF119150);
    t.onSecondary = Qt::black;
    t.error = c(dark ? 0xFFE23A3F : 0xFFC81E26);
    t.onError = dark ? Qt::black : Qt::white;
    t.surface = c(dark ? 0xFF17171A : 0xFFF8F9FB);
    t.onSurface = dark ? Qt::white : Qt::black;
    t.surfaceContainerHighest = c(dark ? 0xFF202024 : 0xFFE4E8EE);
    t.outline = c(dark ? 0xFF27272B : 0xFFCDD2DA);
    t.background = dark ? c(0xFF121212) : QColor(Qt::white);
    t.onBackground = dark ? Qt::white : Qt::black;
    t.pageBackground = c(dark ? 0xFF0A0A0B : 0xFFDDE1E7);
    // Copies the outline, so it has to come after the outline is set.
    t.divider = t.outline;
    t.dialogBackground = c(dark ? 0xFF17171A : 0xFFF8F9FB);
    t.dialogElevation = dark ? 0 : 6;
    t.dialogRadius = 14;
    t.tooltipBackground = c(dark ? 0xFF232329 : 0xFF23262B);
    t.tooltipText = Qt::white;
    t.tooltipRadius = 6;
    t.tooltipFontSize = 12;
    t.scrollbarThumb = dark ? withAlpha(Qt::white, 0.30) : withAlpha(Qt::black, 0.20);
    t.scrollbarThickness = 6;
    t.scrollbarRadius = 3;
    return t;
}

QPalette AppThemeData::palette() const {
    // Uses this theme's own mode rather than the current one, so a palette built for the other
    // mode does not mix light text with light surfaces.
    const AppPalette &roles = AppPalette::forMode(dark);
    QPalette p;
    // Given without a colour group, each colour applies to active, inactive and disabled widgets
    // alike.
    p.setColor(QPalette::Window, pageBackground);
    p.setColor(QPalette::WindowText, roles.primaryText);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, surfaceContainerHighest);
    p.setColor(QPalette::Text, roles.primaryText);
    p.setColor(QPalette::PlaceholderText, roles.mutedText);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, roles.primaryText);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::ToolTipBase, tooltipBackground);
    p.setColor(QPalette::ToolTipText, tooltipText);
    p.setColor(QPalette::Mid, outline);
    p.setColor(QPalette::Dark, outline);
    p.setColor(QPalette::Light, surfaceContainerHighest);
    return p;
}
