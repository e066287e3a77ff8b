/*
 * Switches the interface language in one order: member, font family, changed(), so listeners
 * already find the new state. The language comes from the preferences at load() and goes back to
 * them last in setLocale().
 */
#include "ui/locale_controller.h"

#include "core/common/app_error.h"
#include "core/common/lifetime_guard.h"
#include "core/storage/preferences.h"
#include "ui/app_fonts.h"

LocaleController::LocaleController(QObject *parent) : QObject(parent) {}

QCoro::Task<void> LocaleController::load() {
    const LifetimeGuard self(this);
    QString stored;
    try {
        stored = co_await Preferences::getLocale();
    } catch (const TypeError &) {
        // A value of another type reads as the default language, like any unknown one.
    }
    // The controller may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    _locale = stored == QLatin1String("fa") ? QStringLiteral("fa") : QStringLiteral("en");
    AppFonts::setActive(AppFonts::familyFor(_locale));
    emit changed();
}

QCoro::Task<void> LocaleController::setLocale(QString locale) {
    if (locale == _locale)
        co_return;
    _locale = locale;
    AppFonts::setActive(AppFonts::familyFor(locale));
    emit changed();
    // Nothing of the object is used after this wait, so no LifetimeGuard is needed here.
    co_await Preferences::setLocale(locale);
}
