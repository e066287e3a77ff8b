#pragma once

#include "bridge/channel_value.h"

#include <optional>
#include <string>

// Reading the members of a map argument that a plugin channel receives. Each gives none when the
// argument is not a map, the key is missing or its value has another type.
namespace channel_arguments {

// An integer or a real, as a real (the channels accept integers wherever a real is asked for).
std::optional<double> number(const bridge::ChannelValue &argument, const std::string &key);
std::optional<std::string> text(const bridge::ChannelValue &argument, const std::string &key);
const bridge::ChannelValue *member(const bridge::ChannelValue &argument, const std::string &key);

} // namespace channel_arguments
