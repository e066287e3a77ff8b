/*
 * Answers two calls: initialize checks its arguments and sets a flag, and show converts title and
 * body to UTF-16 and hands them to the notification-area icon. A show succeeds only after an
 * initialize has, and nothing clears the flag afterwards. Every path gives exactly one answer:
 * success without a value, an error with a code, or not implemented.
 */
#include "notifications_plugin.h"

#include "channel_arguments.h"
#include "text_conversion.h"
#include "tray_icon.h"

#include "bridge/notifications_channel.h"

namespace {

constexpr char kInvalidArgument[] = "invalid_argument";

} // namespace

void NotificationsPlugin::HandleCall(const bridge::MethodCall &call, const bridge::PendingResult &result) {
    if (call.method == bridge::kNotificationsInitializeMethod) {
        // Both texts must be present, but their values are not used.
        if (!TextIn(call.argument, bridge::kNotificationAppNameKey) ||
            !TextIn(call.argument, bridge::kNotificationShortcutPolicyKey)) {
            result.error(kInvalidArgument, "Expected appName and shortcutPolicy texts");
            return;
        }
        // The balloons carry the program's own icon and name; the start-menu shortcut policy
        // has nothing to do for them.
        _initialized = true;
        result.success();
        return;
    }
    if (call.method == bridge::kNotificationsShowMethod) {
        const auto title = TextIn(call.argument, bridge::kNotificationTitleKey);
        const auto body = TextIn(call.argument, bridge::kNotificationBodyKey);
        // Checked before the flag, so a show without a title gets invalid_argument even when
        // initialize has not run.
        if (!title || !body) {
            result.error(kInvalidArgument, "Expected title and body texts");
            return;
        }
        if (!_initialized) {
            result.error("not_initialized", "Notifications are shown only after initialize");
            return;
        }
        const auto wideTitle = Utf8ToWide(*title);
        const auto wideBody = Utf8ToWide(*body);
        if (!wideTitle || !wideBody) {
            result.error(kInvalidArgument, "Expected UTF-8 texts");
            return;
        }
        if (!ShowTrayNotification(*wideTitle, *wideBody)) {
            result.error("show_failed", "The notification area did not take the notification");
            return;
        }
        result.success();
        return;
    }
    result.notImplemented();
}
