#pragma once

#include <QColor>
#include <QPalette>

// The toolkit-level look for one mode: what the frame applies to every page (palette, dialogs,
// tooltips, scroll bars). Views read accent- and mode-dependent colours through app_colors.h.
struct AppThemeData {
    bool dark;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor surfaceContainerHighest;
    QColor outline;
    QColor background, onBackground;
    QColor pageBackground;
    QColor divider;
    QColor dialogBackground;
    double dialogElevation;
    double dialogRadius;
    QColor tooltipBackground;
    QColor tooltipText;
    double tooltipRadius;
    double tooltipFontSize;
    QColor scrollbarThumb;
    double scrollbarThickness;
    double scrollbarRadius;

    QPalette palette() const;
};

AppThemeData themeFor(bool dark);
