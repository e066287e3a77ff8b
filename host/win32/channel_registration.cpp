/*
 * Installs the handler on construction and sets a null one on destruction, so the messenger must
 * outlive this object.
 */
#include "channel_registration.h"

#include <utility>

ChannelRegistration::ChannelRegistration(bridge::Messenger &messenger, std::string channel,
                                         bridge::Messenger::MethodCallHandler handler)
    : _messenger(messenger), _channel(std::move(channel)) {
    _messenger.setMethodCallHandler(_channel, std::move(handler));
}

ChannelRegistration::~ChannelRegistration() {
    _messenger.setMethodCallHandler(_channel, nullptr);
}
