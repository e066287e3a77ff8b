/*
 * Looks up one key in a channel map and hands its value out only when it has the wanted type, so
 * callers need no type checks of their own.
 */
#include "channel_arguments.h"

const bridge::ChannelValue *ValueIn(const bridge::ChannelValue &map, std::string_view key) {
    if (!map.isMap())
        return nullptr;
    const auto found = map.asMap().find(std::string(key));
    // Points into the caller's map, so it is valid only while that map lives unchanged.
    return found == map.asMap().end() ? nullptr : &found->second;
}

std::optional<double> NumberIn(const bridge::ChannelValue &map, std::string_view key) {
    const bridge::ChannelValue *value = ValueIn(map, key);
    if (value == nullptr)
        return std::nullopt;
    if (value->isReal())
        return value->asReal();
    if (value->isInteger())
        return static_cast<double>(value->asInteger());
    return std::nullopt;
}

std::optional<std::string> TextIn(const bridge::ChannelValue &map, std::string_view key) {
    const bridge::ChannelValue *value = ValueIn(map, key);
    if (value == nullptr || !value->isText())
        return std::nullopt;
    return value->asText();
}
