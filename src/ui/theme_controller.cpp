/*
 * Keeps the mode and accent in step with AppColors and the preferences. load() fills both from
 * storage, while the setters change the colours at once and emit changed() only after the write
 * has succeeded. Each wait is followed by a check that the object still exists.
 */
#include "ui/theme_controller.h"

#include "core/common/app_error.h"
#include "core/common/lifetime_guard.h"
#include "core/storage/preferences.h"
#include "ui/app_colors.h"

ThemeController::ThemeController(QObject *parent) : QObject(parent) {}

QCoro::Task<void> ThemeController::load() {
    const LifetimeGuard self(this);
    QString theme;
    QString accent;
    // A hand-edited file can hold a number where a text belongs; the look then falls back to its
    // defaults instead of stopping the start-up.
    try {
        theme = co_await Preferences::getTheme();
    } catch (const TypeError &) {
    }
    if (!self)
        co_return;
    // A try block of its own, so an unreadable mode does not cost the user a valid accent.
    try {
        accent = co_await Preferences::getAccentTheme();
    } catch (const TypeError &) {
    }
    if (!self)
        co_return;
    // Only the exact text "light" gives light; an empty or unknown value gives dark.
    _mode = theme == QLatin1String("light") ? AppThemeMode::light : AppThemeMode::dark;
    _accent = accentNamed(accent).value_or(AppAccent::ruby);
    AppColors::setDark(_mode == AppThemeMode::dark);
    AppColors::setAccent(_accent);
}

QCoro::Task<void> ThemeController::setMode(AppThemeMode mode) {
    // Choosing the current mode again neither writes nor notifies.
    if (mode == _mode)
        co_return;
    const LifetimeGuard self(this);
    _mode = mode;
    AppColors::setDark(mode == AppThemeMode::dark);
    co_await Preferences::setTheme(themeModeName(mode));
    if (!self)
        co_return;
    emit changed();
}

QCoro::Task<void> ThemeController::setAccent(AppAccent accent) {
    if (accent == _accent)
        co_return;
    const LifetimeGuard self(this);
    _accent = accent;
    AppColors::setAccent(accent);
    co_await Preferences::setAccentTheme(accentName(accent));
    if (!self)
        co_return;
    emit changed();
}
