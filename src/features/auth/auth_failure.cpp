/*
 * Keeps a copy of the error when it is an ApiException and nothing otherwise, so the reason
 * outlives the catch block and is worded only when text() is called.
 */
#include "features/auth/auth_failure.h"

#include "features/auth/localized_auth_error.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/auth_error_texts.h"

AuthFailure AuthFailure::of(const std::exception &error) {
    AuthFailure failure;
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        failure._api = *api;
    return failure;
}

QString AuthFailure::text(const AppLocalizations &texts) const {
    return _api ? localizedAuthError(*_api, texts) : texts.pick(kConnectionFailed);
}
