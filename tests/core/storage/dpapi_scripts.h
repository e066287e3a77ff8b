#pragma once

// The PowerShell scripts that protect and unprotect a secret for the current Windows user,
// written out here as the tests expect them, apart from the code that builds them.
#include <QString>

namespace dpapi_scripts {

inline const QString kProtect =
    QStringLiteral("Add-Type -AssemblyName System.Security\n"
                   "$bytes = [Convert]::FromBase64String([Console]::In.ReadToEnd().Trim())\n"
                   "$protected = [System.Security.Cryptography.ProtectedData]::Protect(\n"
                   "  $bytes, $null, [System.Security.Cryptography.DataProtectionScope]::CurrentUser)\n"
                   "[Convert]::ToBase64String($protected)\n");

inline QString unprotect(const QString &base64) {
    return QStringLiteral(
               "Add-Type -AssemblyName System.Security\n"
               "$bytes = [Convert]::FromBase64String('%1')\n"
               "$plain = [System.Security.Cryptography.ProtectedData]::Unprotect(\n"
               "  $bytes, $null, [System.Security.Cryptography.DataProtectionScope]::CurrentUser)\n"
               "[Text.Encoding]::UTF8.GetString($plain)\n")
        .arg(base64);
}

} // namespace dpapi_scripts
