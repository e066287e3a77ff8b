#pragma once

#include "bridge/method_answer.h"

#include <functional>
#include <memory>
#include <string>

namespace bridge {

// The error code a caller receives when the handler let go of the call without answering it.
inline constexpr char kNoReplyErrorCode[] = "no_reply";

// The handler's side of one call: answer it exactly once, now or later.
//
// Copies share one call, so a handler can keep a copy in a timer or a callback and answer when
// its work is done. The first answer is passed on at once, on the thread that gives it; every
// later answer is ignored. When the last copy goes away unanswered, the caller receives the
// error kNoReplyErrorCode instead of waiting for ever. Like everything on a messenger, a pending
// result belongs to the UI thread.
class PendingResult {
public:
    using Deliver = std::function<void(MethodAnswer)>;

    explicit PendingResult(Deliver deliver);

    void success(ChannelValue value = {}) const;
    void error(std::string code, std::string message, ChannelValue details = {}) const;
    void notImplemented() const;
    void answer(MethodAnswer answer) const;

    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

} // namespace bridge
