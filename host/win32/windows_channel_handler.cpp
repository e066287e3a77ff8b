/*
 * Turns text into encrypted bytes, and such bytes back into text, with the Windows data protection
 * API. The entry function matches the method name, checks the argument's type and passes the data
 * with the pending result to one helper, which works synchronously and gives one answer on each of
 * its paths. No state is kept between calls.
 */
#include "windows_channel_handler.h"

#include "text_conversion.h"

#include "bridge/windows_channel.h"

#include <windows.h>

#include <dpapi.h>

#include <string>

namespace {

// Stored with the protected bytes but not needed to read them: unprotect asks for no description,
// so data saved under another one still opens.
constexpr wchar_t kProtectionDescription[] = L"Zelmo VPN";

// A blob over the given bytes (never a null pointer: an empty std::string still has its
// terminator); the system only reads it, but its type is not const.
DATA_BLOB blobOver(const void *data, std::size_t size) {
    return DATA_BLOB{static_cast<DWORD>(size), static_cast<BYTE *>(const_cast<void *>(data))};
}

void protect(const std::string &text, const bridge::PendingResult &result) {
    DATA_BLOB input = blobOver(text.data(), text.size());
    DATA_BLOB output{};
    // Without the local-machine flag the key belongs to the signed-in user. The UI-forbidden flag
    // makes the call fail where it would otherwise prompt.
    if (!CryptProtectData(&input, kProtectionDescription, nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        result.error(bridge::kDpapiFailedErrorCode, bridge::kCryptProtectDataFailedMessage);
        return;
    }
    // The system allocated the output, so it is copied first and then released with LocalFree.
    bridge::ByteList protectedBytes(output.pbData, output.pbData + output.cbData);
    LocalFree(output.pbData);
    result.success(std::move(protectedBytes));
}

void unprotect(const bridge::ByteList &bytes, const bridge::PendingResult &result) {
    DATA_BLOB input = blobOver(bytes.data(), bytes.size());
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output)) {
        result.error(bridge::kDpapiFailedErrorCode, bridge::kCryptUnprotectDataFailedMessage);
        return;
    }
    std::string text(reinterpret_cast<const char *>(output.pbData), output.cbData);
    // The system's copy of the secret does not outlive this call.
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    // Any program of the same user can protect bytes, so a successful decryption does not prove
    // the result is text. Rejected bytes are wiped too, since they may still be a secret.
    if (!IsUtf8(text)) {
        SecureZeroMemory(text.data(), text.size());
        result.error(bridge::kDpapiFailedErrorCode, bridge::kUnprotectedNotUtf8Message);
        return;
    }
    result.success(std::move(text));
}

} // namespace

void HandleWindowsChannelCall(const bridge::MethodCall &call, bridge::PendingResult result) {
    if (call.method == bridge::kDpapiProtectMethod) {
        if (!call.argument.isText()) {
            result.error(bridge::kInvalidArgumentErrorCode, bridge::kExpectedUtf8StringMessage);
            return;
        }
        protect(call.argument.asText(), result);
        return;
    }
    if (call.method == bridge::kDpapiUnprotectMethod) {
        // Empty bytes are refused because no protected blob is empty, whereas empty text is
        // accepted for protection.
        if (!call.argument.isBytes() || call.argument.asBytes().empty()) {
            result.error(bridge::kInvalidArgumentErrorCode, bridge::kExpectedProtectedBytesMessage);
            return;
        }
        unprotect(call.argument.asBytes(), result);
        return;
    }
    result.notImplemented();
}
