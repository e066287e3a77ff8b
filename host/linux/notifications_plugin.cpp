/*
 * Answers the notification channel's two methods: an initialise call, which has to succeed first,
 * and a show call, which passes the escaped title and body to the tray. The only state kept
 * between calls is whether initialisation has succeeded.
 */
#include "host/linux/notifications_plugin.h"

#include "host/common/channel_arguments.h"
#include "host/linux/host_tray.h"

#include "bridge/notifications_channel.h"

namespace {
constexpr char kInvalidArgument[] = "invalid_argument";
}

NotificationsPlugin::NotificationsPlugin(HostTray *tray) : _tray(tray) {}

QString NotificationsPlugin::_markupEscaped(const std::string &text) {
    return QString::fromStdString(text).toHtmlEscaped();
}

void NotificationsPlugin::handle(const bridge::MethodCall &call, const bridge::PendingResult &result) {
    if (call.method == bridge::kNotificationsInitializeMethod) {
        // Both texts are only checked for presence; their values are not used. A failed check
        // leaves the initialised state as it was.
        if (!channel_arguments::text(call.argument, bridge::kNotificationAppNameKey) ||
            !channel_arguments::text(call.argument, bridge::kNotificationShortcutPolicyKey)) {
            result.error(kInvalidArgument, "Expected a map with the texts appName and shortcutPolicy");
            return;
        }
        // The tray icon carries the notifications under its own name; there is no shortcut to make.
        _initialized = true;
        result.success();
    } else if (call.method == bridge::kNotificationsShowMethod) {
        const std::optional<std::string> title =
            channel_arguments::text(call.argument, bridge::kNotificationTitleKey);
        const std::optional<std::string> body =
            channel_arguments::text(call.argument, bridge::kNotificationBodyKey);
        // The arguments are checked before the state, so a malformed call made before
        // initialisation reports invalid_argument, not not_initialized.
        if (!title || !body) {
            result.error(kInvalidArgument, "Expected a map with the texts title and body");
            return;
        }
        if (!_initialized) {
            result.error("not_initialized", "Notifications are not initialised");
            return;
        }
        // The QPointer turns null once the tray is destroyed. The call succeeds in that case too,
        // so success does not mean that a message was seen.
        if (_tray)
            _tray->showMessage(_markupEscaped(*title), _markupEscaped(*body));
        result.success();
    } else {
        result.notImplemented();
    }
}
