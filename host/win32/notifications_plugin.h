#pragma once

#include "bridge/method_call.h"
#include "bridge/pending_result.h"

// Desktop notifications of "zelmo/notifications" (bridge/notifications_channel.h), shown as
// balloons of the notification-area icon.
class NotificationsPlugin {
public:
    void HandleCall(const bridge::MethodCall &call, const bridge::PendingResult &result);

private:
    bool _initialized = false;
};
