/*
 * Lets a coroutine await a method call whose messenger answers through a callback. Each call has
 * one shared PendingCall, which the callback fills with the outcome and the awaiter with the
 * waiting coroutine. The second of the two to arrive queues the resumption on the event loop.
 */
#include "core/common/method_channel_client.h"

#include <QTimer>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Not owned here; while it is null, calls through it end with the noHandler outcome.
bridge::Messenger *g_processMessenger = nullptr;

// Meeting point of the messenger's callback and the waiting coroutine. Either may come first;
// whichever completes the pair schedules the resumption, so it is scheduled exactly once and
// always through the event queue.
struct PendingCall {
    std::optional<bridge::MethodOutcome> outcome;
    std::coroutine_handle<> waiter;

    static void resumeLater(const std::shared_ptr<PendingCall> &call) {
        // The lambda's copy keeps the call alive until the timer fires, and the handle is cleared
        // before resuming so that it cannot be used twice.
        QTimer::singleShot(0, [call] { std::exchange(call->waiter, nullptr).resume(); });
    }
};

class OutcomeAwaiter {
public:
    explicit OutcomeAwaiter(std::shared_ptr<PendingCall> call) : _call(std::move(call)) {}

    // Suspends even when the outcome is already there, so the caller is not resumed from within
    // its own call.
    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter) {
        _call->waiter = waiter;
        // True when the messenger answered inside invokeMethod: the callback found no waiter then
        // and left the scheduling to this side.
        if (_call->outcome)
            PendingCall::resumeLater(_call);
    }

    bridge::MethodOutcome await_resume() { return std::move(*_call->outcome); }

private:
    std::shared_ptr<PendingCall> _call;
};

} // namespace

void MethodChannelClient::setProcessMessenger(bridge::Messenger *messenger) {
    g_processMessenger = messenger;
}

bridge::Messenger *MethodChannelClient::processMessenger() {
    return g_processMessenger;
}

QCoro::Task<bridge::MethodOutcome> MethodChannelClient::invoke(bridge::Messenger *messenger,
                                                               std::string channel, std::string method,
                                                               bridge::ChannelValue argument) {
    auto call = std::make_shared<PendingCall>();
    const auto arrive = [call](bridge::MethodOutcome outcome) {
        // Only the first answer counts; a later one would replace the outcome or queue a second
        // resumption.
        if (call->outcome)
            return;
        call->outcome.emplace(std::move(outcome));
        if (call->waiter)
            PendingCall::resumeLater(call);
    };
    if (messenger)
        messenger->invokeMethod(channel, bridge::MethodCall{std::move(method), std::move(argument)}, arrive);
    else
        arrive(bridge::MethodOutcome::noHandler());
    co_return co_await OutcomeAwaiter(call);
}

QCoro::Task<bridge::MethodOutcome> MethodChannelClient::invoke(std::string channel, std::string method,
                                                               bridge::ChannelValue argument) {
    return invoke(g_processMessenger, std::move(channel), std::move(method), std::move(argument));
}
