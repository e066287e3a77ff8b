/*
 * Checks PendingResult, the handle through which one method call is answered once. Copies share
 * the call: the first answer through any of them goes straight to the callback given at
 * construction, later ones are ignored, and when the last copy goes away unanswered the callback
 * gets a no-reply error. Recorder supplies a callback that stores what is delivered, so deliveries
 * can be counted.
 */
#include "bridge/pending_result.h"
#include "support/bridge_printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using bridge::ChannelValue;
using bridge::MethodAnswer;
using bridge::PendingResult;

namespace {

// Must outlive the last PendingResult built from deliver(): the callback captures this, and
// destroying an unanswered call still appends to answers.
struct Recorder {
    std::vector<MethodAnswer> answers;
    PendingResult::Deliver deliver() {
        return [this](MethodAnswer answer) { answers.push_back(std::move(answer)); };
    }
};

} // namespace

TEST(PendingResult, PassesOnTheFirstAnswerAtOnceAndIgnoresLaterOnes) {
    using Give = void (*)(const PendingResult &);
    // The lambdas capture nothing and so convert to plain function pointers, which lets one table
    // hold the four ways to answer.
    const struct {
        const char *name;
        Give give;
        MethodAnswer expected;
    } cases[] = {
        {"success", [](const PendingResult &r) { r.success(ChannelValue(3)); }, MethodAnswer::success(3)},
        {"error", [](const PendingResult &r) { r.error("c", "m", "d"); }, MethodAnswer::error("c", "m", "d")},
        {"not implemented", [](const PendingResult &r) { r.notImplemented(); },
         MethodAnswer::notImplemented()},
        {"answer", [](const PendingResult &r) { r.answer(MethodAnswer::success()); },
         MethodAnswer::success()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        {
            // The inner block makes the destructor run before the final count, so a no-reply error
            // added on the way out would show as a second answer.
            const PendingResult result(recorder.deliver());
            EXPECT_FALSE(result.answered());
            c.give(result);
            ASSERT_EQ(recorder.answers.size(), 1u);
            EXPECT_EQ(recorder.answers[0], c.expected);
            EXPECT_TRUE(result.answered());

            result.success(ChannelValue("late"));
            result.error("late", "late");
            result.notImplemented();
        }
        ASSERT_EQ(recorder.answers.size(), 1u);
        EXPECT_EQ(recorder.answers[0], c.expected);
    }
}

TEST(PendingResult, CopiesShareOneCall) {
    Recorder recorder;
    std::optional<PendingResult> kept;
    {
        const PendingResult result(recorder.deliver());
        kept = result;
    }
    EXPECT_TRUE(recorder.answers.empty()) << "a remaining copy keeps the call open";
    kept->success(ChannelValue("later"));
    // Copied after the answer and yet answered, so the state lives in what the copies share and
    // not in the single copy.
    const PendingResult again = *kept;
    again.error("c", "m");
    EXPECT_TRUE(again.answered());
    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_EQ(recorder.answers[0], MethodAnswer::success("later"));
}

TEST(PendingResult, DroppingTheLastCopyUnansweredGivesTheNoReplyError) {
    Recorder recorder;
    std::optional<PendingResult> first(std::in_place, recorder.deliver());
    std::optional<PendingResult> second = first;
    // Dropping one of two copies must be silent; the second reset leaves none and triggers the
    // error.
    first.reset();
    EXPECT_TRUE(recorder.answers.empty());
    second.reset();
    ASSERT_EQ(recorder.answers.size(), 1u);
    EXPECT_TRUE(recorder.answers[0].isError());
    EXPECT_EQ(recorder.answers[0].errorCode(), bridge::kNoReplyErrorCode);
    EXPECT_TRUE(recorder.answers[0].errorDetails().isNone());
}

TEST(PendingResult, ReleasesTheCallbackOnceAnswered) {
    auto token = std::make_shared<int>(0);
    // After the move below the closure is the sole owner of the token, so watch shows when the
    // closure is destroyed without keeping it alive.
    const std::weak_ptr<int> watch = token;
    const PendingResult result([token = std::move(token)](MethodAnswer) {});
    EXPECT_FALSE(watch.expired());
    result.notImplemented();
    // The handle is still in scope, so the answer itself released the callback, not the
    // destructor.
    EXPECT_TRUE(watch.expired());
}

TEST(PendingResult, ACallbackThatThrowsOnTheDroppedCallDoesNotEscapeTheDestructor) {
    int calls = 0;
    {
        // Destructors are noexcept by default: an exception leaving the one that delivers the
        // no-reply error would end the process.
        const PendingResult result([&calls](MethodAnswer) {
            ++calls;
            throw std::runtime_error("callback failed");
        });
    }
    EXPECT_EQ(calls, 1);
}

TEST(PendingResult, AnEmptyCallbackIsAllowed) {
    const PendingResult result(nullptr);
    result.success();
    EXPECT_TRUE(result.answered());
}
