/*
 * Checks the two result types of a method call: MethodAnswer, which is a success, an error or not
 * implemented, and MethodOutcome, which wraps such an answer or states that there was no handler.
 * Reading a part that belongs to another kind throws std::logic_error, so callers ask for the kind
 * first. MethodOutcome passes the kind queries and the parts of its answer through.
 */
#include "bridge/method_answer.h"
#include "bridge/method_outcome.h"
#include "support/bridge_printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

using bridge::ChannelValue;
using bridge::MethodAnswer;
using bridge::MethodOutcome;
using bridge::ValueMap;

TEST(MethodAnswer, IsExactlyOneKindAndOnlyThatKindCanBeRead) {
    const MethodAnswer success = MethodAnswer::success(ChannelValue("done"));
    EXPECT_TRUE(success.isSuccess());
    EXPECT_FALSE(success.isError());
    EXPECT_FALSE(success.isNotImplemented());
    EXPECT_EQ(success.value(), ChannelValue("done"));
    // A wrong read throws instead of giving an empty code that could pass for a real one.
    EXPECT_THROW((void)success.errorCode(), std::logic_error);

    const MethodAnswer error =
        MethodAnswer::error("dpapi_failed", "CryptProtectData failed", ValueMap{{"n", 1}});
    EXPECT_FALSE(error.isSuccess());
    EXPECT_TRUE(error.isError());
    EXPECT_FALSE(error.isNotImplemented());
    EXPECT_EQ(error.errorCode(), "dpapi_failed");
    EXPECT_EQ(error.errorMessage(), "CryptProtectData failed");
    EXPECT_EQ(error.errorDetails(), ChannelValue(ValueMap{{"n", 1}}));
    EXPECT_THROW((void)error.value(), std::logic_error);

    const MethodAnswer notImplemented = MethodAnswer::notImplemented();
    EXPECT_FALSE(notImplemented.isSuccess());
    EXPECT_FALSE(notImplemented.isError());
    EXPECT_TRUE(notImplemented.isNotImplemented());
    EXPECT_THROW((void)notImplemented.value(), std::logic_error);
    EXPECT_THROW((void)notImplemented.errorMessage(), std::logic_error);
}

TEST(MethodAnswer, DefaultsAreNone) {
    // Left-out values are filled with None, so value() and errorDetails() can be read without
    // asking whether one was given.
    EXPECT_TRUE(MethodAnswer::success().value().isNone());
    EXPECT_TRUE(MethodAnswer::error("c", "m").errorDetails().isNone());
}

TEST(MethodAnswer, EqualityComparesKindAndEveryPart) {
    // Code and message are compared with case, and details of 0 differ from left-out details,
    // which are None. A success holding None is not the same as not implemented, and an error with
    // empty texts remains an error.
    const struct {
        MethodAnswer a;
        MethodAnswer b;
        bool equal;
    } cases[] = {
        {MethodAnswer::success(1), MethodAnswer::success(1), true},
        {MethodAnswer::success(1), MethodAnswer::success(2), false},
        {MethodAnswer::success(), MethodAnswer::notImplemented(), false},
        {MethodAnswer::error("c", "m"), MethodAnswer::error("c", "m"), true},
        {MethodAnswer::error("c", "m"), MethodAnswer::error("C", "m"), false},
        {MethodAnswer::error("c", "m"), MethodAnswer::error("c", "M"), false},
        {MethodAnswer::error("c", "m"), MethodAnswer::error("c", "m", 0), false},
        {MethodAnswer::error("", ""), MethodAnswer::success(), false},
        {MethodAnswer::notImplemented(), MethodAnswer::notImplemented(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

TEST(MethodOutcome, NoHandlerIsTellableFromEveryAnswer) {
    const MethodOutcome missing = MethodOutcome::noHandler();
    EXPECT_TRUE(missing.isNoHandler());
    EXPECT_FALSE(missing.isSuccess());
    EXPECT_FALSE(missing.isError());
    EXPECT_FALSE(missing.isNotImplemented());
    // There is no answer inside to hand out, and the forwarded value() must refuse in the same
    // way.
    EXPECT_THROW((void)missing.answer(), std::logic_error);
    EXPECT_THROW((void)missing.value(), std::logic_error);
    EXPECT_EQ(missing, MethodOutcome::noHandler());

    // These answers carry as little as possible: None, empty texts or nothing. They would be
    // mistaken for no-handler if that state were derived from the content instead of being kept on
    // its own.
    for (const MethodAnswer &answer :
         {MethodAnswer::success(), MethodAnswer::error("", ""), MethodAnswer::notImplemented()}) {
        SCOPED_TRACE(::testing::PrintToString(answer));
        const MethodOutcome outcome(answer);
        EXPECT_FALSE(outcome.isNoHandler());
        EXPECT_EQ(outcome.answer(), answer);
        EXPECT_NE(outcome, missing);
        // The wrapper has to agree with the wrapped answer on all three kinds.
        EXPECT_EQ(outcome.isSuccess(), answer.isSuccess());
        EXPECT_EQ(outcome.isError(), answer.isError());
        EXPECT_EQ(outcome.isNotImplemented(), answer.isNotImplemented());
    }
}

TEST(MethodOutcome, ForwardsTheAnswersParts) {
    const MethodOutcome success(MethodAnswer::success(ChannelValue("v")));
    EXPECT_EQ(success.value(), ChannelValue("v"));
    const MethodOutcome error(MethodAnswer::error("code", "message", true));
    EXPECT_EQ(error.errorCode(), "code");
    EXPECT_EQ(error.errorMessage(), "message");
    EXPECT_EQ(error.errorDetails(), ChannelValue(true));
    // The refusal to read another kind's part holds through the wrapper too.
    EXPECT_THROW((void)error.value(), std::logic_error);
}
