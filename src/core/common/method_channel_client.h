#pragma once

#include "bridge/channel_value.h"
#include "bridge/messenger.h"
#include "bridge/method_outcome.h"

#include <qcoro/qcorotask.h>

#include <string>

// The app's way to call a method on a channel that the host offers.
//
// The result is the bridge's MethodOutcome: a success value, an error (code, message, details),
// not implemented, or "no handler registered" when the host does not offer the channel. Nothing
// is thrown for any of them, so "use the fallback when the channel is missing or fails" reads as
// `if (!outcome.isSuccess())`.
class MethodChannelClient {
public:
    // The process's messenger, set once by the app's entry from what the host passed (tests set
    // their own). Until then there is none, and every call gives "no handler registered".
    static void setProcessMessenger(bridge::Messenger *messenger);
    static bridge::Messenger *processMessenger();

    // Invokes the method and completes in a later turn of the event loop than the call, even
    // when the handler answers at once, so code after the co_await never runs inside the
    // handler. A null messenger gives "no handler registered".
    static QCoro::Task<bridge::MethodOutcome> invoke(bridge::Messenger *messenger, std::string channel,
                                                     std::string method,
                                                     bridge::ChannelValue argument = bridge::ChannelValue());
    // The same on the process's messenger.
    static QCoro::Task<bridge::MethodOutcome> invoke(std::string channel, std::string method,
                                                     bridge::ChannelValue argument = bridge::ChannelValue());
};
