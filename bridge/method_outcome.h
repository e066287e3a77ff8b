#pragma once

#include "bridge/method_answer.h"

#include <optional>

namespace bridge {

// What the caller of a method learns: the handler's answer, or that no handler is registered
// for the channel at all (the other side does not offer the channel). The two cases are kept
// apart so a caller can choose a fallback for a missing channel without guessing from an error.
class MethodOutcome {
public:
    // The default is "no handler registered".
    MethodOutcome() = default;
    MethodOutcome(MethodAnswer answer) : _answer(std::move(answer)) {}
    static MethodOutcome noHandler() { return MethodOutcome(); }

    bool isNoHandler() const { return !_answer.has_value(); }
    bool isSuccess() const { return _answer && _answer->isSuccess(); }
    bool isError() const { return _answer && _answer->isError(); }
    bool isNotImplemented() const { return _answer && _answer->isNotImplemented(); }

    // Fails with std::logic_error when no handler was registered.
    const MethodAnswer &answer() const;
    // As MethodAnswer's: std::logic_error for another kind of outcome.
    const ChannelValue &value() const { return answer().value(); }
    const std::string &errorCode() const { return answer().errorCode(); }
    const std::string &errorMessage() const { return answer().errorMessage(); }
    const ChannelValue &errorDetails() const { return answer().errorDetails(); }

    friend bool operator==(const MethodOutcome &, const MethodOutcome &) = default;

private:
    std::optional<MethodAnswer> _answer;
};

} // namespace bridge
