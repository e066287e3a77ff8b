#pragma once

#include "core/common/timed_waiter.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <tuple>
#include <type_traits>

namespace Await {

// What a wait for a signal gives: whether it came (no arguments), its argument, or all of them.
template <typename... Args> struct SignalValue {
    using type = std::optional<std::tuple<std::decay_t<Args>...>>;
};
template <> struct SignalValue<> { using type = bool; };
template <typename Arg> struct SignalValue<Arg> { using type = std::optional<std::decay_t<Arg>>; };

namespace detail {

template <typename Sender, typename Owner, typename... Args>
QCoro::Task<typename SignalValue<Args...>::type> signal(Sender *sender, void (Owner::*which)(Args...),
                                                        std::optional<std::chrono::milliseconds> limit) {
    using Value = typename SignalValue<Args...>::type;
    Value value{};
    if (sender == nullptr)
        co_return value;
    // The connections belong to the waiter: a wait whose coroutine is destroyed leaves none.
    TimedWaiter waiter;
    QObject::connect(sender, which, &waiter, [&value, &waiter](const std::decay_t<Args> &...args) {
        if (waiter.isCompleted())
            return;
        if constexpr (sizeof...(Args) == 0)
            value = true;
        else
            value.emplace(args...);
        waiter.complete();
    });
    // A sender gone before its signal ends the wait without a value instead of leaving the
    // awaiting coroutine suspended for good.
    QObject::connect(sender, &QObject::destroyed, &waiter, [&waiter] { waiter.complete(); });
    if (limit) {
        const bool came = co_await waiter.wait(*limit);
        if (!came)
            co_return Value{};
    } else {
        co_await waiter.wait();
    }
    co_return value;
}

} // namespace detail

// Waits for the sender's next signal and gives its arguments; nothing (false) when the sender is
// destroyed first or, with a limit, when the limit runs out first. The awaiting coroutine
// resumes from the event loop, never inside the emission.
template <typename Sender, typename Owner, typename... Args>
QCoro::Task<typename SignalValue<Args...>::type> signal(Sender *sender, void (Owner::*which)(Args...)) {
    return detail::signal(sender, which, std::nullopt);
}

template <typename Sender, typename Owner, typename... Args>
QCoro::Task<typename SignalValue<Args...>::type> signal(Sender *sender, void (Owner::*which)(Args...),
                                                        std::chrono::milliseconds limit) {
    return detail::signal(sender, which, limit);
}

} // namespace Await
