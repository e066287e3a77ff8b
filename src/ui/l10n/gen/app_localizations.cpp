/*
 * Names the accent colours in English and Persian and turns a language code into the object that
 * holds its texts. A view's call to of() takes the code from the controller that ThemeScope finds
 * and hands it to lookupAppLocalizations. isSupportedLocale tests the same two codes separately,
 * so a new language has to be added to both functions.
 */
#include "ui/l10n/gen/app_localizations.h"

#include "core/common/app_error.h"
#include "ui/theme_scope.h"

QString AppLocalizationsEn::accentRuby() const {
    return QStringLiteral("Ruby");
}
QString AppLocalizationsEn::accentOcean() const {
    return QStringLiteral("Ocean");
}
QString AppLocalizationsEn::accentViolet() const {
    return QStringLiteral("Violet");
}
QString AppLocalizationsEn::accentEmerald() const {
    return QStringLiteral("Emerald");
}
QString AppLocalizationsEn::accentAmber() const {
    return QStringLiteral("Amber");
}

QString AppLocalizationsFa::accentRuby() const {
    return QString::fromUtf16(u"یاقوتی");
}
QString AppLocalizationsFa::accentOcean() const {
    return QString::fromUtf16(u"آبی اقیانوسی");
}
QString AppLocalizationsFa::accentViolet() const {
    return QString::fromUtf16(u"بنفش");
}
QString AppLocalizationsFa::accentEmerald() const {
    return QString::fromUtf16(u"زمردی");
}
QString AppLocalizationsFa::accentAmber() const {
    return QString::fromUtf16(u"کهربایی");
}

bool isSupportedLocale(const QString &languageCode) {
    return languageCode == QLatin1String("en") || languageCode == QLatin1String("fa");
}

const AppLocalizations &lookupAppLocalizations(const QString &languageCode) {
    // Both objects are built on the first call and last until the program ends, so a caller can
    // keep the returned reference.
    static const AppLocalizationsEn en;
    static const AppLocalizationsFa fa;
    if (languageCode == QLatin1String("en"))
        return en;
    if (languageCode == QLatin1String("fa"))
        return fa;
    // Codes are compared whole and by case: "en" is found above, while "en-US" and "EN" end here.
    throw AppError(QStringLiteral("Unsupported locale: %1").arg(languageCode));
}

// English stands in just for a missing controller; one that reports an unsupported code still
// makes this throw.
const AppLocalizations &AppLocalizations::of(const QWidget *context) {
    const LocaleController *locale = ThemeScope::localeOf(context);
    return lookupAppLocalizations(locale ? locale->locale() : QStringLiteral("en"));
}
