#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// Desktop notifications through the host's notification plugin (bridge/notifications_channel.h),
// shown only while the user leaves them switched on in the settings.
class NotificationService {
public:
    NotificationService() = delete;

    // What the app registers with the plugin.
    static constexpr char appName[] = "Zelmo VPN";
    static constexpr char shortcutPolicy[] = "requireCreate";

    // Registers the app with the plugin, once at start and before the first notification. A host
    // that refuses (an error or not-implemented answer, or no notification channel at all) fails
    // with AppError carrying its message, which stops the start-up like any of its steps.
    static QCoro::Task<void> initialize();

    // Shows one notification when "notificationsEnabled" is on; otherwise does nothing. Showing
    // is best effort: a host that cannot show it is ignored. A failure to read the setting
    // (a value that is not a boolean) reaches the caller, and then nothing is shown.
    static QCoro::Task<void> _show(QString title, QString body);
};
