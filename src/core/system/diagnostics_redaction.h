#pragma once

#include <QString>

// Masks every secret and personal detail a log may hold before it leaves the machine: VLESS
// links, bearer tokens, JSON web tokens, token / password / id values, subscription paths, e-mail
// addresses and the Windows user name in profile paths. Pure and synchronous; the rules run one
// after the other, each over the result of the one before, so a VLESS link is masked whole before
// its user id could match a later rule.
QString redactDiagnostics(const QString &text);
