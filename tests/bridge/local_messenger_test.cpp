/*
 * Exercises LocalMessenger, which passes a method call to the handler registered under a channel
 * name and reports the outcome through a callback. The handler answers through a PendingResult,
 * and that answer reaches the callback as a MethodOutcome; a channel without handler gives a
 * no-handler outcome instead. The tests cover routing, replacing and removing handlers, late,
 * repeated and absent answers, exceptions, and handlers that use the messenger while they run.
 * Outcomes records what the callbacks receive, and echoing makes handlers whose answer shows who
 * was called with what.
 */
#include "bridge/local_messenger.h"
#include "support/bridge_printers.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

using bridge::ByteList;
using bridge::ChannelValue;
using bridge::LocalMessenger;
using bridge::MethodAnswer;
using bridge::MethodCall;
using bridge::MethodOutcome;
using bridge::PendingResult;

namespace {

// Collects outcomes in order of arrival. The callbacks capture this, so the object must stay where
// it is until the calls made with them have reported.
struct Outcomes {
    std::vector<MethodOutcome> received;
    bridge::Messenger::OutcomeCallback callback() {
        return [this](MethodOutcome outcome) { received.push_back(std::move(outcome)); };
    }
};

// A handler that answers every call at once with its own name and what it was called with.
bridge::Messenger::MethodCallHandler echoing(std::string name, std::vector<MethodCall> *calls) {
    // The name moves into the closure, but calls remains a plain pointer: the vector must outlive
    // the last call that reaches this handler.
    return [name = std::move(name), calls](const MethodCall &call, PendingResult result) {
        // Recorded before the answer goes out, because success runs the caller's callback at once.
        calls->push_back(call);
        result.success(bridge::ValueList{name, call.method, call.argument});
    };
}

} // namespace

TEST(LocalMessenger, RoutesEachCallToTheHandlerOfItsChannel) {
    LocalMessenger messenger;
    std::vector<MethodCall> windowsCalls;
    std::vector<MethodCall> screenCalls;
    messenger.setMethodCallHandler("zelmo/windows", echoing("windows", &windowsCalls));
    messenger.setMethodCallHandler("zelmo/screen", echoing("screen", &screenCalls));

    Outcomes outcomes;
    messenger.invokeMethod("zelmo/windows", MethodCall{"dpapiUnprotect", ByteList{1, 2}},
                           outcomes.callback());
    // Reported before invokeMethod returns: the handler answered at once.
    ASSERT_EQ(outcomes.received.size(), 1u);
    messenger.invokeMethod("zelmo/screen", MethodCall{"getPrimaryDisplay", {}}, outcomes.callback());
    ASSERT_EQ(outcomes.received.size(), 2u);

    EXPECT_EQ(windowsCalls, (std::vector<MethodCall>{{"dpapiUnprotect", ByteList{1, 2}}}));
    EXPECT_EQ(screenCalls, (std::vector<MethodCall>{{"getPrimaryDisplay", {}}}));
    // The first list element is the name given to echoing, so the answer itself tells which
    // handler produced it.
    EXPECT_EQ(outcomes.received[0], MethodOutcome(MethodAnswer::success(
                                        bridge::ValueList{"windows", "dpapiUnprotect", ByteList{1, 2}})));
    EXPECT_EQ(outcomes.received[1],
              MethodOutcome(MethodAnswer::success(bridge::ValueList{"screen", "getPrimaryDisplay", {}})));
}

TEST(LocalMessenger, AChannelWithoutHandlerGivesNoHandlerAtOnce) {
    LocalMessenger messenger;
    std::vector<MethodCall> calls;
    messenger.setMethodCallHandler("zelmo/windows", echoing("windows", &calls));

    // These differ from the registered name by case, a trailing space, a missing letter, being
    // empty or another last part. The lookup has to match exactly, without trimming, case folding
    // or prefix search.
    for (const char *channel : {"zelmo/Windows", "zelmo/windows ", "zelmo/window", "", "zelmo/screen"}) {
        SCOPED_TRACE(channel);
        Outcomes outcomes;
        EXPECT_FALSE(messenger.hasMethodCallHandler(channel));
        messenger.invokeMethod(channel, MethodCall{"dpapiProtect", "x"}, outcomes.callback());
        ASSERT_EQ(outcomes.received.size(), 1u);
        EXPECT_TRUE(outcomes.received[0].isNoHandler());
    }
    // No near miss may reach the handler, and the failed lookups must leave its registration in
    // place.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(messenger.hasMethodCallHandler("zelmo/windows"));
}

TEST(LocalMessenger, AnEmptyHandlerRemovesTheChannelAndANewOneReplacesIt) {
    LocalMessenger messenger;
    std::vector<MethodCall> first;
    std::vector<MethodCall> second;
    messenger.setMethodCallHandler("c", echoing("first", &first));
    // A second registration under the same name takes the place of the first. The two are not
    // chained, so first stays empty below.
    messenger.setMethodCallHandler("c", echoing("second", &second));

    Outcomes outcomes;
    messenger.invokeMethod("c", MethodCall{"m", {}}, outcomes.callback());
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second.size(), 1u);

    // A null handler unregisters the channel instead of being stored, so the next call ends as
    // no-handler and not in an empty function.
    messenger.setMethodCallHandler("c", nullptr);
    EXPECT_FALSE(messenger.hasMethodCallHandler("c"));
    messenger.invokeMethod("c", MethodCall{"m", {}}, outcomes.callback());
    // Removing a name that was not registered has to pass quietly and adds no outcome.
    messenger.setMethodCallHandler("never-registered", nullptr);

    ASSERT_EQ(outcomes.received.size(), 2u);
    EXPECT_TRUE(outcomes.received[0].isSuccess());
    EXPECT_TRUE(outcomes.received[1].isNoHandler());
    EXPECT_EQ(second.size(), 1u);
}

TEST(LocalMessenger, AHandlerMayAnswerLaterExactlyOnce) {
    LocalMessenger messenger;
    // Filled from inside the handler. The parked copy keeps the call open after the handler has
    // returned.
    std::optional<PendingResult> parked;
    messenger.setMethodCallHandler("c",
                                   [&parked](const MethodCall &, PendingResult result) { parked = result; });

    Outcomes outcomes;
    messenger.invokeMethod("c", MethodCall{"slow", {}}, outcomes.callback());
    ASSERT_TRUE(parked.has_value());
    EXPECT_TRUE(outcomes.received.empty());

    // The error closes the call, so the success after it is dropped. The reset then lets go of the
    // last copy, which must not add a no-reply error to a call already answered: three chances,
    // one outcome.
    parked->error("busy", "Try later", 5);
    parked->success(ChannelValue("too late"));
    parked.reset();
    ASSERT_EQ(outcomes.received.size(), 1u);
    EXPECT_EQ(outcomes.received[0], MethodOutcome(MethodAnswer::error("busy", "Try later", 5)));
}

TEST(LocalMessenger, AHandlerThatAnswersTwiceIsHeardOnce) {
    LocalMessenger messenger;
    // Here both answers come while the handler is still running; the first wins, even though the
    // second is a success.
    messenger.setMethodCallHandler("c", [](const MethodCall &, PendingResult result) {
        result.notImplemented();
        result.success(ChannelValue(1));
    });
    Outcomes outcomes;
    messenger.invokeMethod("c", MethodCall{"m", {}}, outcomes.callback());
    ASSERT_EQ(outcomes.received.size(), 1u);
    EXPECT_TRUE(outcomes.received[0].isNotImplemented());
}

TEST(LocalMessenger, AHandlerThatLetsGoOfTheCallGivesTheNoReplyError) {
    LocalMessenger messenger;
    // No copy is kept, so the call is closed by the destruction of its last PendingResult and not
    // by an explicit answer.
    messenger.setMethodCallHandler("c", [](const MethodCall &, PendingResult) {});
    Outcomes outcomes;
    messenger.invokeMethod("c", MethodCall{"m", {}}, outcomes.callback());
    ASSERT_EQ(outcomes.received.size(), 1u);
    ASSERT_TRUE(outcomes.received[0].isError());
    EXPECT_EQ(outcomes.received[0].errorCode(), bridge::kNoReplyErrorCode);
}

TEST(LocalMessenger, AnExceptionFromTheHandlerBecomesItsErrorAnswer) {
    LocalMessenger messenger;
    // The throw unwinds the handler's own PendingResult unanswered. The caller must still get the
    // handler-failed error and not the no-reply one, so the call has to stay open until the
    // messenger has reported the exception.
    messenger.setMethodCallHandler(
        "throws", [](const MethodCall &, PendingResult) { throw std::runtime_error("disk on fire"); });
    // An int has no what() to pass on, so the check below looks at the error code and leaves the
    // message open.
    messenger.setMethodCallHandler("throws-other", [](const MethodCall &, PendingResult) { throw 42; });
    // The call is closed before the exception is thrown, so the error made from the exception
    // comes second and is dropped.
    messenger.setMethodCallHandler("answers-then-throws", [](const MethodCall &, PendingResult result) {
        result.success(ChannelValue("kept"));
        throw std::runtime_error("after the answer");
    });

    Outcomes outcomes;
    messenger.invokeMethod("throws", MethodCall{"m", {}}, outcomes.callback());
    messenger.invokeMethod("throws-other", MethodCall{"m", {}}, outcomes.callback());
    messenger.invokeMethod("answers-then-throws", MethodCall{"m", {}}, outcomes.callback());

    ASSERT_EQ(outcomes.received.size(), 3u);
    EXPECT_EQ(outcomes.received[0],
              MethodOutcome(MethodAnswer::error(bridge::kHandlerFailedErrorCode, "disk on fire")));
    ASSERT_TRUE(outcomes.received[1].isError());
    EXPECT_EQ(outcomes.received[1].errorCode(), bridge::kHandlerFailedErrorCode);
    EXPECT_EQ(outcomes.received[2], MethodOutcome(MethodAnswer::success("kept")));
}

TEST(LocalMessenger, AHandlerThatRemovesItselfFinishesItsCall) {
    LocalMessenger messenger;
    // Clearing the registration can destroy the stored function while its body runs, so the
    // messenger has to keep the running handler alive by itself until the call returns.
    messenger.setMethodCallHandler("c", [&messenger](const MethodCall &call, PendingResult result) {
        messenger.setMethodCallHandler("c", nullptr);
        // The capture list of this very handler must still be intact here.
        result.success(ChannelValue(call.method));
    });
    Outcomes outcomes;
    messenger.invokeMethod("c", MethodCall{"bye", {}}, outcomes.callback());
    // The removal made during the first call is in force for this one.
    messenger.invokeMethod("c", MethodCall{"again", {}}, outcomes.callback());
    ASSERT_EQ(outcomes.received.size(), 2u);
    EXPECT_EQ(outcomes.received[0], MethodOutcome(MethodAnswer::success("bye")));
    EXPECT_TRUE(outcomes.received[1].isNoHandler());
}

// Needs invokeMethod to be re-entrant: a non-recursive lock held while a handler runs would
// deadlock here.
TEST(LocalMessenger, AHandlerMayCallOtherChannelsWhileAnswering) {
    LocalMessenger messenger;
    messenger.setMethodCallHandler("inner", [](const MethodCall &call, PendingResult result) {
        result.success(ChannelValue(call.argument.asInteger() * 2));
    });
    messenger.setMethodCallHandler("outer", [&messenger](const MethodCall &call, PendingResult result) {
        // Capturing result by value holds the outer call open until the inner one reports. Traced:
        // 20 goes in, inner gives 20 * 2 = 40, and the outer answer is 40 + 1 = 41.
        messenger.invokeMethod("inner", MethodCall{"double", call.argument}, [result](MethodOutcome inner) {
            result.success(ChannelValue(inner.value().asInteger() + 1));
        });
    });
    Outcomes outcomes;
    messenger.invokeMethod("outer", MethodCall{"m", 20}, outcomes.callback());
    ASSERT_EQ(outcomes.received.size(), 1u);
    EXPECT_EQ(outcomes.received[0], MethodOutcome(MethodAnswer::success(41)));
}

TEST(LocalMessenger, ACallWithoutCallbackStillRunsTheHandler) {
    LocalMessenger messenger;
    std::vector<MethodCall> calls;
    messenger.setMethodCallHandler("c", echoing("c", &calls));
    messenger.invokeMethod("c", MethodCall{"fire-and-forget", {}}, nullptr);
    // The no-handler path has to cope with a null callback as well.
    messenger.invokeMethod("missing", MethodCall{"m", {}}, nullptr);
    EXPECT_EQ(calls.size(), 1u);
}
