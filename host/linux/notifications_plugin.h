#pragma once

#include "bridge/messenger.h"

#include <QPointer>

class HostTray;

// "zelmo/notifications" (bridge/notifications_channel.h): shown as a message of the tray icon,
// so nothing is shown while there is no tray.
class NotificationsPlugin {
public:
    explicit NotificationsPlugin(HostTray *tray);

    void handle(const bridge::MethodCall &call, const bridge::PendingResult &result);

private:
    QPointer<HostTray> _tray;
    bool _initialized = false;
};
