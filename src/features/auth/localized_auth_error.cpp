/*
 * Turns an API error into user text by looking for known English phrases in its message, with a
 * fallback by status code.
 */
#include "features/auth/localized_auth_error.h"

#include "core/api/api_exception.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/auth_error_texts.h"

#include <initializer_list>

namespace {

struct Rule {
    // Does not own the words; their array lives as long as the static table they are written in.
    std::initializer_list<const char *> words;
    L10nText text;
};

} // namespace

QString localizedAuthError(const ApiException &error, const AppLocalizations &texts) {
    // Words must be lower case, as they are compared with the lowered message. Order matters:
    // "Email and username already taken" matches the e-mail rule first.
    static const Rule rules[] = {
        {{"invalid credentials"}, kInvalidCredentials},  {{"account is disabled"}, kAccountDisabled},
        {{"email", "already"}, kEmailAlreadyRegistered}, {{"username", "already"}, kUsernameAlreadyTaken},
        {{"device limit"}, kDeviceLimitReached},         {{"no active free plan"}, kRegistrationUnavailable},
    };
    const QString message = error.message();
    const QString lower = message.toLower();
    for (const Rule &rule : rules) {
        bool all = true;
        for (const char *word : rule.words)
            all = all && lower.contains(QLatin1String(word));
        if (all)
            return texts.pick(rule.text);
    }
    if (error.statusCode >= 500)
        return texts.pick(kConnectionFailed);
    return error.shownMessage();
}
