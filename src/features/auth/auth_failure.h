#pragma once

#include "core/api/api_exception.h"

#include <QString>

#include <exception>
#include <optional>

class AppLocalizations;

// Why a request of a sign-in page failed, kept until the page (if it is still shown) says so: a
// backend or transport failure in the words of localizedAuthError, anything else (a reply without
// the expected data, a token store that failed) as the connection-failure text.
class AuthFailure {
public:
    static AuthFailure of(const std::exception &error);

    QString text(const AppLocalizations &texts) const;
    const std::optional<ApiException> &apiError() const { return _api; }

private:
    std::optional<ApiException> _api;
};
