#pragma once

#include "bridge/channel_value.h"

#include <string>

namespace bridge {

// A call on a method channel: the method's name and its one argument (none when the method
// takes nothing). Method names are compared exactly: length, every character and case.
struct MethodCall {
    std::string method;
    ChannelValue argument;

    friend bool operator==(const MethodCall &, const MethodCall &) = default;
};

} // namespace bridge
