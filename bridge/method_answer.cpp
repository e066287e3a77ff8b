/*
 * Builds the three kinds of answer and reads them back. The factories are the way in, since the
 * forwarding constructor is private; each reader checks the kind first and hands out a reference
 * into the answer.
 */
#include "bridge/method_answer.h"

#include <stdexcept>

namespace bridge {

MethodAnswer MethodAnswer::success(ChannelValue value) {
    // The tag names the alternative, so the kind of answer never depends on the argument types.
    return MethodAnswer(std::in_place_type<Success>, std::move(value));
}

MethodAnswer MethodAnswer::error(std::string code, std::string message, ChannelValue details) {
    return MethodAnswer(std::in_place_type<MethodError>,
                        MethodError{std::move(code), std::move(message), std::move(details)});
}

MethodAnswer MethodAnswer::notImplemented() {
    return MethodAnswer(std::in_place_type<NotImplemented>);
}

const ChannelValue &MethodAnswer::value() const {
    if (const Success *success = std::get_if<Success>(&_answer))
        return success->value;
    throw std::logic_error("Only a success answer has a value");
}

const MethodError &MethodAnswer::failure() const {
    if (const MethodError *error = std::get_if<MethodError>(&_answer))
        return *error;
    throw std::logic_error("Only an error answer has an error code, message and details");
}

} // namespace bridge
