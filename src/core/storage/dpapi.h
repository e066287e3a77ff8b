#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Protection of small secrets for the current user with the Windows data protection (user scope,
// no extra entropy). The host's "zelmo/windows" channel does it when it can; otherwise a hidden
// PowerShell run of the ProtectedData class. Both routes make the same kind of blob, so either
// one unprotects what the other protected.
//
// The secret never appears in a command line: the PowerShell route reads it from standard input.
class Dpapi {
public:
    Dpapi() = delete;

    // The Base64 text (standard alphabet, padded) of the protected form of the text's UTF-8
    // bytes; none when neither route could protect it.
    static QCoro::Task<std::optional<QString>> protect(QString text);

    // The text whose protected form the Base64 text holds; none when the text is not Base64 or
    // neither route could unprotect it.
    static QCoro::Task<std::optional<QString>> unprotect(QString base64);

    // What unprotect gives, and whether the host's channel refused the data outright (another
    // user's, damaged): such data can never be opened by this user, unlike data that could not be
    // opened because no route worked right now.
    struct Unprotected {
        std::optional<QString> text;
        bool refused = false;
    };
    static QCoro::Task<Unprotected> unprotectWithVerdict(QString base64);

    // The bytes of a protected form's Base64 text; none when the text is not strict, padded
    // Base64 of the standard alphabet, or holds no bytes.
    static std::optional<QByteArray> decodeProtected(const QString &base64);

private:
    static QCoro::Task<std::optional<QString>> _protectWithPowerShell(QString text);
    static QCoro::Task<std::optional<QString>> _unprotectWithPowerShell(QString base64);
};
