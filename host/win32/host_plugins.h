#pragma once

#include "channel_registration.h"
#include "notifications_plugin.h"
#include "window_manager_plugin.h"

#include "bridge/messenger.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

// The four native plugins of the main window and their channels (bridge/plugin_channels.h);
// the channels go away with this object.
class HostPlugins {
public:
    explicit HostPlugins(HWND window) : _windowManager(window) {}

    // The main window's messages that a plugin answers itself.
    std::optional<LRESULT> HandleTopLevelMessage(UINT message, WPARAM wparam, LPARAM lparam) {
        return _windowManager.HandleTopLevelMessage(message, wparam, lparam);
    }

private:
    friend std::unique_ptr<HostPlugins> RegisterHostPlugins(bridge::Messenger &messenger, HWND window);

    NotificationsPlugin _notifications;
    WindowManagerPlugin _windowManager;
    // Last, so the channels are gone before the plugins they call.
    std::vector<std::unique_ptr<ChannelRegistration>> _channels;
};

// Registers, in this order, the file-open dialog, desktop notifications, the display query and
// window management.
std::unique_ptr<HostPlugins> RegisterHostPlugins(bridge::Messenger &messenger, HWND window);
