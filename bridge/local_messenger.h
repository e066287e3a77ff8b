#pragma once

#include "bridge/messenger.h"

#include <map>
#include <memory>
#include <string>

namespace bridge {

// The messenger of one process: channel handlers by name, calls routed to them directly.
class LocalMessenger final : public Messenger {
public:
    LocalMessenger() = default;

    void setMethodCallHandler(std::string_view channel, MethodCallHandler handler) override;
    bool hasMethodCallHandler(std::string_view channel) const override;
    void invokeMethod(std::string_view channel, MethodCall call, OutcomeCallback onOutcome) override;

private:
    // Shared so that a handler that replaces or removes itself keeps running to its end.
    std::map<std::string, std::shared_ptr<const MethodCallHandler>, std::less<>> _handlers;
};

} // namespace bridge
