/*
 * Drives MethodChannelClient against an in-process LocalMessenger and checks what a caller gets
 * back for each way a call can end. A call goes from invoke through the messenger to the handler
 * registered under the channel name; the handler answers through a PendingResult, and the awaiting
 * caller receives a MethodOutcome. Handlers here answer at once, later, out of order or not at
 * all. The outcome must reach the caller from the event loop, never from inside invoke.
 */
#include "core/common/method_channel_client.h"

#include "bridge/local_messenger.h"
#include "support/bridge_printers.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

using bridge::ByteList;
using bridge::ChannelValue;
using bridge::LocalMessenger;
using bridge::MethodAnswer;
using bridge::MethodCall;
using bridge::MethodOutcome;
using bridge::PendingResult;
using bridge::ValueMap;

namespace {

// A handler that answers every call at once with the given answer.
bridge::Messenger::MethodCallHandler answering(MethodAnswer answer,
                                               std::vector<MethodCall> *calls = nullptr) {
    // The answer is stored in the handler and can be given repeatedly. The list is held by
    // pointer, so it must outlive the handler's last call.
    return [answer = std::move(answer), calls](const MethodCall &call, PendingResult result) {
        if (calls)
            calls->push_back(call);
        result.answer(answer);
    };
}

} // namespace

TEST(MethodChannelClient, GivesTheHandlersAnswer) {
    const MethodAnswer answers[] = {
        MethodAnswer::success(ByteList{1, 2, 3}),
        MethodAnswer::success(),
        MethodAnswer::error("dpapi_failed", "CryptProtectData failed"),
        MethodAnswer::error("invalid_argument", "Expected a UTF-8 string", ValueMap{{"got", "none"}}),
        MethodAnswer::notImplemented(),
    };
    for (const MethodAnswer &answer : answers) {
        SCOPED_TRACE(::testing::PrintToString(answer));
        LocalMessenger messenger;
        std::vector<MethodCall> calls;
        messenger.setMethodCallHandler("zelmo/windows", answering(answer, &calls));

        const MethodOutcome outcome = QCoro::waitFor(
            MethodChannelClient::invoke(&messenger, "zelmo/windows", "dpapiProtect", ChannelValue("secret")));
        EXPECT_EQ(outcome, MethodOutcome(answer));
        // Exactly one call, with method name and argument unchanged.
        EXPECT_EQ(calls, (std::vector<MethodCall>{{"dpapiProtect", "secret"}}));
    }
}

TEST(MethodChannelClient, ErrorsArriveWithCodeMessageAndDetails) {
    LocalMessenger messenger;
    messenger.setMethodCallHandler("c", answering(MethodAnswer::error("code", "message", ByteList{9})));
    const MethodOutcome outcome = QCoro::waitFor(MethodChannelClient::invoke(&messenger, "c", "m"));
    ASSERT_TRUE(outcome.isError());
    EXPECT_EQ(outcome.errorCode(), "code");
    EXPECT_EQ(outcome.errorMessage(), "message");
    EXPECT_EQ(outcome.errorDetails(), ChannelValue(ByteList{9}));
}

TEST(MethodChannelClient, AMissingChannelOrMessengerGivesNoHandler) {
    LocalMessenger messenger;
    messenger.setMethodCallHandler("zelmo/windows", answering(MethodAnswer::success(1)));

    const MethodOutcome wrongName =
        QCoro::waitFor(MethodChannelClient::invoke(&messenger, "zelmo/Windows", "dpapiProtect", "x"));
    EXPECT_TRUE(wrongName.isNoHandler());
    // A missing handler is an outcome of its own, so callers can tell it from a handler that
    // failed or did not know the method.
    EXPECT_FALSE(wrongName.isError());
    EXPECT_FALSE(wrongName.isNotImplemented());

    const MethodOutcome noMessenger =
        QCoro::waitFor(MethodChannelClient::invoke(nullptr, "zelmo/windows", "dpapiProtect", "x"));
    EXPECT_TRUE(noMessenger.isNoHandler());
}

TEST(MethodChannelClient, UsesTheProcessMessengerOnceSet) {
    // The process messenger is shared by the whole test program, so this relies on nothing earlier
    // having left one set.
    ASSERT_EQ(MethodChannelClient::processMessenger(), nullptr);
    EXPECT_TRUE(
        QCoro::waitFor(MethodChannelClient::invoke("zelmo/windows", "dpapiProtect", "x")).isNoHandler());

    LocalMessenger messenger;
    messenger.setMethodCallHandler("zelmo/windows", answering(MethodAnswer::success("through the process")));
    MethodChannelClient::setProcessMessenger(&messenger);
    EXPECT_EQ(MethodChannelClient::processMessenger(), &messenger);
    const MethodOutcome outcome =
        QCoro::waitFor(MethodChannelClient::invoke("zelmo/windows", "dpapiProtect", "x"));
    // Cleared before the local messenger goes out of scope, as the process-wide pointer would
    // otherwise dangle and affect later tests.
    MethodChannelClient::setProcessMessenger(nullptr);
    EXPECT_EQ(outcome, MethodOutcome(MethodAnswer::success("through the process")));
}

TEST(MethodChannelClient, CompletesInALaterTurnEvenWhenAnsweredAtOnce) {
    LocalMessenger messenger;
    messenger.setMethodCallHandler("c", answering(MethodAnswer::success(1)));

    // Covers both ways to an immediate result: a handler that answers inside the call, and no
    // handler at all.
    for (const char *channel : {"c", "missing"}) {
        SCOPED_TRACE(channel);
        std::vector<std::string> order;
        // Queued before the call: it must run before the caller continues.
        QTimer::singleShot(0, [&order] { order.push_back("earlier event"); });
        // Kept in a named variable because the coroutine reaches its captures through the closure,
        // which must outlive the suspended task.
        auto caller = [&]() -> QCoro::Task<void> {
            const MethodOutcome outcome = co_await MethodChannelClient::invoke(&messenger, channel, "m");
            order.push_back(outcome.isNoHandler() ? "no handler" : "answer");
        };
        QCoro::Task<void> task = caller();
        EXPECT_FALSE(task.isReady());
        // Neither the timer nor the caller's continuation may have run yet, since the event loop
        // has not been entered.
        EXPECT_TRUE(order.empty());
        QCoro::waitFor(task);
        EXPECT_EQ(order, (std::vector<std::string>{"earlier event",
                                                   std::string(channel) == "c" ? "answer" : "no handler"}));
    }
}

TEST(MethodChannelClient, WaitsForAHandlerThatAnswersLater) {
    LocalMessenger messenger;
    bool answered = false;
    messenger.setMethodCallHandler("c", [&answered](const MethodCall &call, PendingResult result) {
        // The result handle is copied into the timer, which keeps the call open after the handler
        // returns. The argument is copied too, because the call is just a reference that need not
        // live that long.
        QTimer::singleShot(30, [result, &answered, argument = call.argument] {
            answered = true;
            result.success(ChannelValue(argument.asText() + " later"));
        });
    });
    QCoro::Task<MethodOutcome> task = MethodChannelClient::invoke(&messenger, "c", "m", "reply");
    // The timer needs the event loop, which first runs in the waitFor below.
    EXPECT_FALSE(answered);
    const MethodOutcome outcome = QCoro::waitFor(task);
    EXPECT_TRUE(answered);
    EXPECT_EQ(outcome, MethodOutcome(MethodAnswer::success("reply later")));
}

TEST(MethodChannelClient, AHandlerThatNeverAnswersEndsTheWaitWithAnError) {
    LocalMessenger messenger;
    // Keeps the result handle alive after the handler returns, so the call stays pending until
    // this is reset.
    std::optional<PendingResult> parked;
    messenger.setMethodCallHandler("c",
                                   [&parked](const MethodCall &, PendingResult result) { parked = result; });
    QCoro::Task<MethodOutcome> task = MethodChannelClient::invoke(&messenger, "c", "m");
    // Gives up the handle without answering. That must end the wait with the no-reply error;
    // otherwise the caller would hang.
    QTimer::singleShot(10, [&parked] { parked.reset(); });
    const MethodOutcome outcome = QCoro::waitFor(task);
    ASSERT_TRUE(outcome.isError());
    EXPECT_EQ(outcome.errorCode(), bridge::kNoReplyErrorCode);
}

TEST(MethodChannelClient, CallsInFlightCompleteInTheOrderTheyWereAnswered) {
    LocalMessenger messenger;
    std::vector<PendingResult> parked;
    messenger.setMethodCallHandler(
        "c", [&parked](const MethodCall &, PendingResult result) { parked.push_back(result); });
    std::vector<std::string> order;
    // The name is taken by value, so it lives in the coroutine frame and is still valid after the
    // wait.
    auto caller = [&](std::string name) -> QCoro::Task<void> {
        const MethodOutcome outcome = co_await MethodChannelClient::invoke(&messenger, "c", name);
        order.push_back(name + "=" + outcome.value().asText());
    };
    QCoro::Task<void> first = caller("first");
    QCoro::Task<void> second = caller("second");
    // Both handlers have run by now, before any event loop turn. The assertion also protects the
    // indexing below.
    ASSERT_EQ(parked.size(), 2u);
    // Answered in reverse order of calling, so matching results to callers by position would give
    // "first=b".
    parked[1].success(ChannelValue("b"));
    parked[0].success(ChannelValue("a"));
    // Waiting for the first call also lets the second finish; the recorded order comes from the
    // answers, not from these two waits.
    QCoro::waitFor(first);
    QCoro::waitFor(second);
    EXPECT_EQ(order, (std::vector<std::string>{"second=b", "first=a"}));
}
