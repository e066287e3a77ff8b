#include "bridge/pending_result.h"

#include <utility>

namespace bridge {

struct PendingResult::State {
    Deliver deliver;
    bool answered = false;

    void give(MethodAnswer answer) {
        if (answered)
            return;
        answered = true;
        // Released before the call so that whatever the caller's callback holds does not outlive it.
        Deliver target = std::exchange(deliver, nullptr);
        if (target)
            target(std::move(answer));
    }

    ~State() {
        if (answered)
            return;
        // A destructor must not throw; a caller whose callback fails here has nobody to tell.
        try {
            give(MethodAnswer::error(kNoReplyErrorCode, "The handler did not answer the call"));
        } catch (...) {
        }
    }
};

PendingResult::PendingResult(Deliver deliver) : _state(std::make_shared<State>()) {
    _state->deliver = std::move(deliver);
}

void PendingResult::success(ChannelValue value) const {
    answer(MethodAnswer::success(std::move(value)));
}

void PendingResult::error(std::string code, std::string message, ChannelValue details) const {
    answer(MethodAnswer::error(std::move(code), std::move(message), std::move(details)));
}

void PendingResult::notImplemented() const {
    answer(MethodAnswer::notImplemented());
}

void PendingResult::answer(MethodAnswer answer) const {
    _state->give(std::move(answer));
}

bool PendingResult::answered() const {
    return _state->answered;
}

} // namespace bridge
