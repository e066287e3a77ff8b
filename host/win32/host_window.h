#pragma once

#include "app_view.h"
#include "channel_registration.h"
#include "host_plugins.h"
#include "host_project.h"
#include "win32_window.h"

#include "bridge/local_messenger.h"

#include <memory>
#include <optional>

// The one main window: the app's view inside a captionless frame, closing to the notification
// area, woken by a second start, and the clean-up of leftover engines before the app starts and
// when the program ends, which the app is told of first. Only the notification area's Quit ends
// the program.
class HostWindow : public Win32Window {
public:
    explicit HostWindow(HostProject project);
    ~HostWindow() override;

protected:
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool AfterCreate() override;
    void BeforeDestroy() override;

private:
    LRESULT calculateClientArea(HWND window, LPARAM lparam);
    void releaseApp();
    // Tells the app whether the window can be seen, once per change: nothing reaches the app's
    // own window inside the view when this one is hidden or minimised.
    void TellVisibility(bool seen);

    HostProject _project;
    // Outlives every channel and the app: it is destroyed only with the window object, after the
    // message loop has ended.
    bridge::LocalMessenger _messenger;
    std::unique_ptr<AppView> _view;
    std::unique_ptr<HostPlugins> _plugins;
    std::unique_ptr<ChannelRegistration> _windowsChannel;
    std::unique_ptr<ChannelRegistration> _viewChannel;
    bool _firstFrameShown = false;
    std::optional<bool> _seen;
    UINT _taskbarCreatedMessage;
};
