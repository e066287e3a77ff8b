#pragma once

#include "ui/app_accent.h"
#include "ui/app_theme_mode.h"

#include <QObject>

#include <qcoro/qcorotask.h>

// The user's light/dark mode and accent, kept for the whole process by the root view. A change
// updates AppColors first, then writes the preferences, then tells the listeners; a failed write
// reaches the caller and the listeners are not told (the new colours still apply).
class ThemeController : public QObject {
    Q_OBJECT
public:
    explicit ThemeController(QObject *parent = nullptr);

    AppThemeMode mode() const { return _mode; }
    AppAccent accent() const { return _accent; }

    // Reads "theme" and "accentTheme"; anything unknown (or a value of another type) reads as
    // the default. Does not notify: it runs before the first page exists.
    QCoro::Task<void> load();
    QCoro::Task<void> setMode(AppThemeMode mode);
    QCoro::Task<void> setAccent(AppAccent accent);

signals:
    void changed();

private:
    AppThemeMode _mode = AppThemeMode::dark;
    AppAccent _accent = AppAccent::ruby;
};
