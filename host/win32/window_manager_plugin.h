#pragma once

#include "bridge/method_call.h"
#include "bridge/pending_result.h"

#include <windows.h>

#include <optional>

// Window management of "zelmo/window_manager" (bridge/window_manager_channel.h) for the main
// window. Sizes on the channel are logical pixels at the window's current scale; positions follow
// the desktop's coordinate rule (desktop_coordinates.h), as the display query does.
class WindowManagerPlugin {
public:
    explicit WindowManagerPlugin(HWND window);

    void HandleCall(const bridge::MethodCall &call, const bridge::PendingResult &result);

    // The main window's messages that the plugin answers itself (the size limits the app set);
    // none for every other message. A DPI change is noted and left to the window.
    std::optional<LRESULT> HandleTopLevelMessage(UINT message, WPARAM wparam, LPARAM lparam);

private:
    // A size limit in physical pixels at the DPI the window had when the app set it.
    struct Limit {
        int width;
        int height;
        UINT dpi;
    };

    POINT physicalLimit(const Limit &limit) const;

    double scale() const;
    bool handleQuery(const std::string &method, const bridge::PendingResult &result);
    bool handleCommand(const std::string &method, const bridge::PendingResult &result);
    bool handleSetter(const bridge::MethodCall &call, const bridge::PendingResult &result);
    void setFullScreen(bool fullScreen);
    bool setSkipTaskbar(bool skip);
    void setStyleBit(LONG_PTR bit, bool on);

    HWND _window;
    // The window's DPI, as the last WM_DPICHANGED gave it: the system sends it before it moves
    // the window to its new size, so the limits asked for meanwhile are already at the new scale.
    UINT _dpi;
    bool _fullScreen = false;
    LONG_PTR _styleBeforeFullScreen = 0;
    WINDOWPLACEMENT _placementBeforeFullScreen{};
    std::optional<Limit> _minimumSize;
    std::optional<Limit> _maximumSize;
};
