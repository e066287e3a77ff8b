/*
 * Creates the plugins' object and binds its four channels to the code that answers them: two
 * handlers call plugins held in the object, the other two call free functions.
 */
#include "host_plugins.h"

#include "file_selector_plugin.h"
#include "screen_plugin.h"

#include "bridge/plugin_channels.h"

std::unique_ptr<HostPlugins> RegisterHostPlugins(bridge::Messenger &messenger, HWND window) {
    auto plugins = std::make_unique<HostPlugins>(window);
    // Handlers capture this plain pointer: the object keeps its heap address when the unique_ptr
    // is returned, whereas a reference to the local plugins would dangle.
    HostPlugins *owner = plugins.get();
    const auto add = [&](const char *channel, bridge::Messenger::MethodCallHandler handler) {
        owner->_channels.push_back(
            std::make_unique<ChannelRegistration>(messenger, channel, std::move(handler)));
    };
    add(bridge::kFileSelectorChannel, [window](const bridge::MethodCall &call, bridge::PendingResult result) {
        HandleFileSelectorCall(window, call, result);
    });
    add(bridge::kNotificationsChannel, [owner](const bridge::MethodCall &call, bridge::PendingResult result) {
        owner->_notifications.HandleCall(call, result);
    });
    add(bridge::kScreenChannel, HandleScreenCall);
    add(bridge::kWindowManagerChannel, [owner](const bridge::MethodCall &call, bridge::PendingResult result) {
        owner->_windowManager.HandleCall(call, result);
    });
    return plugins;
}
