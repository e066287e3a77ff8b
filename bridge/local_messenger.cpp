/*
 * Runs calls between the two sides as plain nested function calls. invokeMethod looks up the
 * channel, wraps the caller's callback in a pending result and runs the handler with it. The
 * pending result passes on only the first answer.
 */
#include "bridge/local_messenger.h"

#include <exception>
#include <utility>

namespace bridge {

void LocalMessenger::setMethodCallHandler(std::string_view channel, MethodCallHandler handler) {
    if (!handler) {
        if (const auto found = _handlers.find(channel); found != _handlers.end())
            _handlers.erase(found);
        return;
    }
    _handlers.insert_or_assign(std::string(channel),
                               std::make_shared<const MethodCallHandler>(std::move(handler)));
}

bool LocalMessenger::hasMethodCallHandler(std::string_view channel) const {
    return _handlers.contains(channel);
}

void LocalMessenger::invokeMethod(std::string_view channel, MethodCall call, OutcomeCallback onOutcome) {
    const auto found = _handlers.find(channel);
    if (found == _handlers.end()) {
        if (onOutcome)
            onOutcome(MethodOutcome::noHandler());
        return;
    }
    // The copy keeps the function alive when the handler removes its own channel, which erases the
    // map's pointer during the call.
    const std::shared_ptr<const MethodCallHandler> handler = found->second;
    // Held until the handler returns, so a catch below can still answer. A handler that dropped
    // its copy unanswered gives no_reply as this function returns.
    const PendingResult result([onOutcome = std::move(onOutcome)](MethodAnswer answer) {
        if (onOutcome)
            onOutcome(MethodOutcome(std::move(answer)));
    });
    // An exception must not travel into the caller's binary; it becomes the call's error answer
    // (ignored when the handler had already answered).
    try {
        (*handler)(call, result);
    } catch (const std::exception &failure) {
        result.error(kHandlerFailedErrorCode, failure.what());
    } catch (...) {
        result.error(kHandlerFailedErrorCode, "The handler failed");
    }
}

} // namespace bridge
