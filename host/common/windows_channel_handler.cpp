/*
 * Checks the argument of a protect or unprotect call, passes it to the protector and turns the
 * outcome into one answer on result. Each branch returns right after answering, so a call reaches
 * notImplemented when its method name equals neither of the two.
 */
#include "host/common/windows_channel_handler.h"

#include "bridge/windows_channel.h"

void handleWindowsChannelCall(SecretProtector &protector, const bridge::MethodCall &call,
                              const bridge::PendingResult &result) {
    if (call.method == bridge::kDpapiProtectMethod) {
        if (!call.argument.isText()) {
            result.error(bridge::kInvalidArgumentErrorCode, bridge::kExpectedUtf8StringMessage);
            return;
        }
        std::optional<bridge::ByteList> protectedData = protector.protect(call.argument.asText());
        // Empty data counts as a refusal too: the unprotect branch rejects an empty list, so the
        // app could never get its secret back from one.
        if (!protectedData || protectedData->empty()) {
            result.error(bridge::kDpapiFailedErrorCode, bridge::kCryptProtectDataFailedMessage);
            return;
        }
        result.success(std::move(*protectedData));
        return;
    }
    if (call.method == bridge::kDpapiUnprotectMethod) {
        // An empty list never reaches the protection: there is nothing it could open.
        if (!call.argument.isBytes() || call.argument.asBytes().empty()) {
            result.error(bridge::kInvalidArgumentErrorCode, bridge::kExpectedProtectedBytesMessage);
            return;
        }
        std::optional<std::string> plain = protector.unprotect(call.argument.asBytes());
        // Unlike above, an empty text is a valid outcome here, since the empty text may be
        // protected.
        if (!plain) {
            result.error(bridge::kDpapiFailedErrorCode, bridge::kCryptUnprotectDataFailedMessage);
            return;
        }
        result.success(std::move(*plain));
        return;
    }
    result.notImplemented();
}
