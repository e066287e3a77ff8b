#pragma once

#include <QString>

// The local checks that the registration and password-reset pages make before a request.
namespace auth_checks {

inline constexpr int kMinimumPasswordLength = 8;

// Nothing more than an "@" and a "." somewhere in the text.
bool looksLikeEmail(const QString &email);
// At least kMinimumPasswordLength UTF-16 code units.
bool isLongEnoughPassword(const QString &password);

} // namespace auth_checks
