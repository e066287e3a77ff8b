#include "core/storage/dpapi.h"

#include "bridge/windows_channel.h"
#include "core/common/method_channel_client.h"
#include "core/system/powershell.h"

#include <exception>
#include <string>

namespace {

// The secret arrives on standard input, so it shows in no process listing and no script-block
// log.
const QString kProtectScript =
    QStringLiteral("Add-Type -AssemblyName System.Security\n"
                   "$bytes = [Convert]::FromBase64String([Console]::In.ReadToEnd().Trim())\n"
                   "$protected = [System.Security.Cryptography.ProtectedData]::Protect(\n"
                   "  $bytes, $null, [System.Security.Cryptography.DataProtectionScope]::CurrentUser)\n"
                   "[Convert]::ToBase64String($protected)\n");

// Only the protected form goes into this script; it is useless to anyone but the current user.
QString unprotectScript(const QString &base64) {
    return QStringLiteral("Add-Type -AssemblyName System.Security\n"
                          "$bytes = [Convert]::FromBase64String('") +
           base64 +
           QStringLiteral(
               "')\n"
               "$plain = [System.Security.Cryptography.ProtectedData]::Unprotect(\n"
               "  $bytes, $null, [System.Security.Cryptography.DataProtectionScope]::CurrentUser)\n"
               "[Text.Encoding]::UTF8.GetString($plain)\n");
}

// A run that exits with 0 gives its trimmed output; none for anything else.
std::optional<QString> outputOf(const ProcessResult &result) {
    if (result.crashed || result.exitCode != 0)
        return std::nullopt;
    const QString output = result.outputText().trimmed();
    if (output.isEmpty())
        return std::nullopt;
    return output;
}

QByteArray toQByteArray(const bridge::ByteList &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

bridge::ByteList toByteList(const QByteArray &bytes) {
    return bridge::ByteList(bytes.cbegin(), bytes.cend());
}

} // namespace

std::optional<QByteArray> Dpapi::decodeProtected(const QString &base64) {
    // Padded form only: the decoder alone would also take a text that lost its end.
    if (base64.size() % 4 != 0)
        return std::nullopt;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Characters outside Latin-1 would have become '?', which the strict decoding rejects.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

QCoro::Task<std::optional<QString>> Dpapi::protect(QString text) {
    const bridge::MethodOutcome outcome = co_await MethodChannelClient::invoke(
        bridge::kWindowsChannel, bridge::kDpapiProtectMethod, bridge::ChannelValue(text.toStdString()));
    // Every answer but non-empty bytes (no handler, an error, not implemented, another value)
    // sends the work to the fallback.
    if (outcome.isSuccess() && outcome.value().isBytes() && !outcome.value().asBytes().empty())
        co_return QString::fromLatin1(toQByteArray(outcome.value().asBytes()).toBase64());
    co_return co_await _protectWithPowerShell(std::move(text));
}

QCoro::Task<std::optional<QString>> Dpapi::unprotect(QString base64) {
    const Unprotected result = co_await unprotectWithVerdict(std::move(base64));
    co_return result.text;
}

QCoro::Task<Dpapi::Unprotected> Dpapi::unprotectWithVerdict(QString base64) {
    Unprotected result;
    const std::optional<QByteArray> bytes = decodeProtected(base64);
    if (!bytes)
        co_return result;
    const bridge::MethodOutcome outcome = co_await MethodChannelClient::invoke(
        bridge::kWindowsChannel, bridge::kDpapiUnprotectMethod, bridge::ChannelValue(toByteList(*bytes)));
    if (outcome.isSuccess() && outcome.value().isText() && !outcome.value().asText().empty()) {
        result.text = QString::fromStdString(outcome.value().asText());
        co_return result;
    }
    result.refused = outcome.isError() && outcome.errorCode() == bridge::kDpapiFailedErrorCode;
    result.text = co_await _unprotectWithPowerShell(std::move(base64));
    co_return result;
}

QCoro::Task<std::optional<QString>> Dpapi::_protectWithPowerShell(QString text) {
    ProcessOptions options;
    options.standardInput = text.toUtf8().toBase64();
    try {
        const ProcessResult result = co_await PowerShell::run(kProtectScript, std::move(options));
        std::optional<QString> output = outputOf(result);
        // Anything but a protected form (a warning, a partial line) must never replace a stored one.
        if (output && !decodeProtected(*output))
            co_return std::nullopt;
        co_return output;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> Dpapi::_unprotectWithPowerShell(QString base64) {
    base64.remove(QLatin1Char('\''));
    const QString script = unprotectScript(base64);
    try {
        const ProcessResult result = co_await PowerShell::run(script);
        co_return outputOf(result);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}
