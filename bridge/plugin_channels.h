#pragma once

#include <array>
#include <string_view>

namespace bridge {

// The channels that the host offers the app besides kWindowsChannel (windows_channel.h): one
// per native plugin.
inline constexpr char kFileSelectorChannel[] = "zelmo/file_selector";   // file-open dialog
inline constexpr char kNotificationsChannel[] = "zelmo/notifications";  // desktop notifications
inline constexpr char kScreenChannel[] = "zelmo/screen";                // display query
inline constexpr char kWindowManagerChannel[] = "zelmo/window_manager"; // window management

// The order in which the host registers the plugins.
inline constexpr std::array<std::string_view, 4> kHostPluginChannels = {
    kFileSelectorChannel, kNotificationsChannel, kScreenChannel, kWindowManagerChannel};

} // namespace bridge
