#pragma once

#include "bridge/messenger.h"

#include <QPointer>
#include <QString>

#include <string>

class HostTray;

// "zelmo/notifications" (bridge/notifications_channel.h): shown as a message of the tray icon,
// so nothing is shown while there is no tray.
class NotificationsPlugin {
public:
    explicit NotificationsPlugin(HostTray *tray);

    void handle(const bridge::MethodCall &call, const bridge::PendingResult &result);

    // A title or body as the tray hands it to the desktop's notification server, which reads
    // simple markup in it: "<", ">", "&" and quotes are escaped, so outside text (a server's
    // country) shows as written and never as markup or a link.
    static QString _markupEscaped(const std::string &text);

private:
    QPointer<HostTray> _tray;
    bool _initialized = false;
};
