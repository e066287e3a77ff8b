#pragma once

#include "bridge/messenger.h"

#include <string>

// A handler installed on one channel for as long as this object lives.
class ChannelRegistration {
public:
    ChannelRegistration(bridge::Messenger &messenger, std::string channel,
                        bridge::Messenger::MethodCallHandler handler);
    ~ChannelRegistration();
    ChannelRegistration(const ChannelRegistration &) = delete;
    ChannelRegistration &operator=(const ChannelRegistration &) = delete;

private:
    bridge::Messenger &_messenger;
    std::string _channel;
};
