#pragma once

#include "bridge/channel_value.h"

#include <string>
#include <utility>
#include <variant>

namespace bridge {

// The error answer of a method call.
struct MethodError {
    std::string code;
    std::string message;
    ChannelValue details;

    friend bool operator==(const MethodError &, const MethodError &) = default;
};

// What a handler answers to one call: exactly one of a success value, an error, or "this
// method is not implemented here".
class MethodAnswer {
public:
    static MethodAnswer success(ChannelValue value = {});
    static MethodAnswer error(std::string code, std::string message, ChannelValue details = {});
    static MethodAnswer notImplemented();

    bool isSuccess() const { return std::holds_alternative<Success>(_answer); }
    bool isError() const { return std::holds_alternative<MethodError>(_answer); }
    bool isNotImplemented() const { return std::holds_alternative<NotImplemented>(_answer); }

    // Reading the part of another kind of answer fails with std::logic_error.
    const ChannelValue &value() const;
    const MethodError &failure() const;
    const std::string &errorCode() const { return failure().code; }
    const std::string &errorMessage() const { return failure().message; }
    const ChannelValue &errorDetails() const { return failure().details; }

    friend bool operator==(const MethodAnswer &, const MethodAnswer &) = default;

private:
    struct Success {
        explicit Success(ChannelValue &&v) : value(std::move(v)) {}
        ChannelValue value;
        friend bool operator==(const Success &, const Success &) = default;
    };
    struct NotImplemented {
        friend bool operator==(const NotImplemented &, const NotImplemented &) = default;
    };

    template <typename Kind, typename... Parts>
    explicit MethodAnswer(std::in_place_type_t<Kind> kind, Parts &&...parts)
        : _answer(kind, std::forward<Parts>(parts)...) {}

    std::variant<Success, MethodError, NotImplemented> _answer;
};

} // namespace bridge
