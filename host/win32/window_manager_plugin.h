#pragma once

#include "bridge/method_call.h"
#include "bridge/pending_result.h"

#include <windows.h>

#include <optional>

// Window management of "zelmo/window_manager" (bridge/window_manager_channel.h) for the main
// window. Sizes and positions on the channel are logical pixels.
class WindowManagerPlugin {
public:
    explicit WindowManagerPlugin(HWND window) : _window(window) {}

    void HandleCall(const bridge::MethodCall &call, const bridge::PendingResult &result);

    // The main window's messages that the plugin answers itself (the size limits the app set);
    // none for every other message.
    std::optional<LRESULT> HandleTopLevelMessage(UINT message, WPARAM wparam, LPARAM lparam);

private:
    struct Limit {
        int width;
        int height;
    };

    double scale() const;
    bool handleQuery(const std::string &method, const bridge::PendingResult &result);
    bool handleCommand(const std::string &method, const bridge::PendingResult &result);
    bool handleSetter(const bridge::MethodCall &call, const bridge::PendingResult &result);
    void setFullScreen(bool fullScreen);
    bool setSkipTaskbar(bool skip);
    void setStyleBit(LONG_PTR bit, bool on);

    HWND _window;
    bool _fullScreen = false;
    LONG_PTR _styleBeforeFullScreen = 0;
    WINDOWPLACEMENT _placementBeforeFullScreen{};
    std::optional<Limit> _minimumSize;
    std::optional<Limit> _maximumSize;
};
