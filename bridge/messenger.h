#pragma once

#include "bridge/method_call.h"
#include "bridge/method_outcome.h"
#include "bridge/pending_result.h"

#include <functional>
#include <string_view>

namespace bridge {

// The error code a caller receives when the handler failed with an exception before answering.
inline constexpr char kHandlerFailedErrorCode[] = "handler_failed";

// Carries method calls between the host and the app over named channels.
//
// One side registers a handler for a channel name; the other invokes methods on that name. The
// host owns the messenger and hands the app a pointer to this interface, so every call runs the
// host's code whichever side makes it (see app_entry.h).
//
// Threads and timing: everything happens on the one UI thread. Nothing is deferred here:
// invokeMethod runs the handler before it returns, and the outcome callback runs when the handler
// answers, which is inside invokeMethod when the handler answers at once and later otherwise.
// "No handler registered" is reported inside invokeMethod. A caller that needs its continuation
// in a later turn of the event loop defers it itself (the app's MethodChannelClient does).
class Messenger {
public:
    using MethodCallHandler = std::function<void(const MethodCall &call, PendingResult result)>;
    using OutcomeCallback = std::function<void(MethodOutcome outcome)>;

    virtual ~Messenger() = default;

    // Installs the handler of a channel, replacing any earlier one; an empty handler removes it.
    // A call already running keeps the handler it started with.
    virtual void setMethodCallHandler(std::string_view channel, MethodCallHandler handler) = 0;
    virtual bool hasMethodCallHandler(std::string_view channel) const = 0;

    // The callback receives exactly one outcome: the handler's answer, or noHandler() when no
    // handler is registered for the channel. A handler that throws before answering gives the
    // error kHandlerFailedErrorCode with the exception's text. The callback must not throw.
    virtual void invokeMethod(std::string_view channel, MethodCall call, OutcomeCallback onOutcome) = 0;

protected:
    Messenger() = default;
    Messenger(const Messenger &) = delete;
    Messenger &operator=(const Messenger &) = delete;
};

} // namespace bridge
