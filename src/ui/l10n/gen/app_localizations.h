#pragma once

#include "ui/l10n/gen/l10n_text.h"

#include <QString>

class QWidget;

// The texts of one language. Views obtain it with of() (once per build, or before an
// asynchronous step so the choice survives the wait) and pick a pair's text for its language.
class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    virtual QString localeName() const = 0;
    bool isPersian() const { return localeName() == QLatin1String("fa"); }
    QString pick(const L10nText &text) const { return QString::fromUtf16(isPersian() ? text.fa : text.en); }

    virtual QString accentRuby() const = 0;
    virtual QString accentOcean() const = 0;
    virtual QString accentViolet() const = 0;
    virtual QString accentEmerald() const = 0;
    virtual QString accentAmber() const = 0;

    // The texts of the language the nearest root above the widget shows (English without one).
    static const AppLocalizations &of(const QWidget *context);
};

class AppLocalizationsEn final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("en"); }
    QString accentRuby() const override;
    QString accentOcean() const override;
    QString accentViolet() const override;
    QString accentEmerald() const override;
    QString accentAmber() const override;
};

class AppLocalizationsFa final : public AppLocalizations {
public:
    QString localeName() const override { return QStringLiteral("fa"); }
    QString accentRuby() const override;
    QString accentOcean() const override;
    QString accentViolet() const override;
    QString accentEmerald() const override;
    QString accentAmber() const override;
};

// The texts for a language code; AppError for a language the app does not have.
const AppLocalizations &lookupAppLocalizations(const QString &languageCode);
bool isSupportedLocale(const QString &languageCode);
