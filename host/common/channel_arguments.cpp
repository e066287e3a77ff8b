/*
 * Looks up one key of a map argument and hands its value back when it has the type asked for.
 * number and text both go through member, so a caller cannot tell a missing key from a wrong
 * shape.
 */
#include "host/common/channel_arguments.h"

#include <cmath>

namespace channel_arguments {

// The pointer leads into the argument's own map, so it must not outlive the argument.
const bridge::ChannelValue *member(const bridge::ChannelValue &argument, const std::string &key) {
    if (!argument.isMap())
        return nullptr;
    const auto found = argument.asMap().find(key);
    return found == argument.asMap().end() ? nullptr : &found->second;
}

std::optional<double> number(const bridge::ChannelValue &argument, const std::string &key) {
    const bridge::ChannelValue *value = member(argument, key);
    if (value == nullptr)
        return std::nullopt;
    if (value->isInteger())
        return double(value->asInteger());
    // NaN and the infinities count as no number here.
    if (value->isReal() && std::isfinite(value->asReal()))
        return value->asReal();
    return std::nullopt;
}

std::optional<std::string> text(const bridge::ChannelValue &argument, const std::string &key) {
    const bridge::ChannelValue *value = member(argument, key);
    if (value == nullptr || !value->isText())
        return std::nullopt;
    return value->asText();
}

} // namespace channel_arguments
