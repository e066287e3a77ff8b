#pragma once

#include "bridge/method_call.h"
#include "bridge/method_outcome.h"
#include "bridge/pending_result.h"

#include <gtest/gtest.h>

#include <optional>

// Calls a handler as the messenger would and gives the answer it gave before returning.
template <typename Handler>
bridge::MethodOutcome callHandler(Handler &&handler, const std::string &method,
                                  bridge::ChannelValue argument = {}) {
    std::optional<bridge::MethodAnswer> answer;
    {
        bridge::PendingResult result([&answer](bridge::MethodAnswer a) { answer = std::move(a); });
        handler(bridge::MethodCall{method, std::move(argument)}, result);
    }
    EXPECT_TRUE(answer.has_value()) << method;
    return answer ? bridge::MethodOutcome(*answer) : bridge::MethodOutcome::noHandler();
}
