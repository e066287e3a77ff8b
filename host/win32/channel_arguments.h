#pragma once

#include "bridge/channel_value.h"

#include <optional>
#include <string>
#include <string_view>

// Reading the parts of a channel argument; each gives none when the part is missing or of
// another type.

// A number: a real or an integer.
std::optional<double> NumberIn(const bridge::ChannelValue &map, std::string_view key);
std::optional<std::string> TextIn(const bridge::ChannelValue &map, std::string_view key);
const bridge::ChannelValue *ValueIn(const bridge::ChannelValue &map, std::string_view key);
