/*
 * Screens typed text by presence and length alone: ".@" passes as an email, seven units fail as a
 * password.
 */
#include "features/auth/auth_input_checks.h"

bool auth_checks::looksLikeEmail(const QString &email) {
    return email.contains(QLatin1Char('@')) && email.contains(QLatin1Char('.'));
}

bool auth_checks::isLongEnoughPassword(const QString &password) {
    return password.size() >= kMinimumPasswordLength;
}
