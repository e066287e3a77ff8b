#pragma once

namespace bridge {

// The calls the app makes on kNotificationsChannel (plugin_channels.h), which the host's
// desktop-notification plugin answers. Arguments are maps of texts; missing keys are an error.
//
// "initialize"  once at start, before any "show"
//   argument: map {"appName": text, "shortcutPolicy": text}
//             the name notifications appear under ("Zelmo VPN") and the plugin's policy for the
//             start-menu shortcut that Windows needs to show them ("requireCreate"); what the
//             plugin does with the policy is its own business
//   success:  none
//
// "show"  one desktop notification
//   argument: map {"title": text, "body": text}
//   success:  none, once the notification has been handed to the system
//
// Errors: any code, with the plugin's message; the details are none. Any other method name gets
// the not-implemented answer. The app shows notifications on a best-effort basis: an error, a
// not-implemented answer or a host without this channel ("no handler registered") only means
// that nothing is shown.
inline constexpr char kNotificationsInitializeMethod[] = "initialize";
inline constexpr char kNotificationsShowMethod[] = "show";

inline constexpr char kNotificationAppNameKey[] = "appName";
inline constexpr char kNotificationShortcutPolicyKey[] = "shortcutPolicy";
inline constexpr char kNotificationTitleKey[] = "title";
inline constexpr char kNotificationBodyKey[] = "body";

} // namespace bridge
