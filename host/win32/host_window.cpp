#include "host_window.h"

#include "engine_clean_up.h"
#include "host_messages.h"
#include "tray_icon.h"
#include "windows_channel_handler.h"

#include "bridge/host_lifecycle_channel.h"
#include "bridge/view_channel.h"
#include "bridge/window_manager_channel.h"
#include "bridge/windows_channel.h"

#include <utility>

namespace {

void refreshFrame(HWND window) {
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

bool isSeen(HWND window) {
    return IsWindowVisible(window) && !IsIconic(window);
}

// A change under way: the system sets or clears the minimised state before it moves the window,
// and a show or hide is in its flags.
bool seenOnceChanged(HWND window, const WINDOWPOS &change) {
    if (change.flags & SWP_HIDEWINDOW)
        return false;
    return (IsWindowVisible(window) || (change.flags & SWP_SHOWWINDOW)) && !IsIconic(window);
}

} // namespace

HostWindow::HostWindow(HostProject project)
    : _project(std::move(project)), _taskbarCreatedMessage(RegisterWindowMessageW(L"TaskbarCreated")) {}

HostWindow::~HostWindow() {
    // While the members still exist: destroying the view sends messages to this window.
    releaseApp();
}

void HostWindow::releaseApp() {
    _windowsChannel.reset();
    _viewChannel.reset();
    _plugins.reset();
    _view.reset();
}

bool HostWindow::AfterCreate() {
    if (!Win32Window::AfterCreate())
        return false;
    HWND window = NativeHandle();
    CleanUpEngineProcesses();
    AddTrayIcon(window, GetModuleHandleW(nullptr));
    // An elevated window would not hear an Explorer restart otherwise.
    ChangeWindowMessageFilterEx(window, _taskbarCreatedMessage, MSGFLT_ALLOW, nullptr);
    refreshFrame(window);

    const RECT client = ClientBounds();
    _view = AppView::Create(_project, window, client.right - client.left, client.bottom - client.top);
    if (!_view) {
        RemoveTrayIcon();
        return false;
    }
    _plugins = RegisterHostPlugins(_messenger, window);
    _windowsChannel =
        std::make_unique<ChannelRegistration>(_messenger, bridge::kWindowsChannel, HandleWindowsChannelCall);
    EmbedContent(_view->NativeHandle());
    refreshFrame(window);

    // The window appears only once the app has drawn into it.
    _viewChannel = std::make_unique<ChannelRegistration>(
        _messenger, bridge::kViewChannel,
        [this](const bridge::MethodCall &call, bridge::PendingResult result) {
            if (call.method != bridge::kViewFirstFrameMethod) {
                result.notImplemented();
                return;
            }
            if (!_firstFrameShown) {
                _firstFrameShown = true;
                ShowNormal();
            }
            result.success();
        });
    // The app starts only once every channel it may call is there.
    if (!_view->Start(_messenger, _project.entryPointArguments)) {
        RemoveTrayIcon();
        releaseApp();
        return false;
    }
    _view->Redraw();
    return true;
}

void HostWindow::BeforeDestroy() {
    // The app first, while its engines still run: the message loop goes on delivering what Qt
    // has posted until the quit message comes, and the end of an engine it sees then must not be
    // a drop of its tunnel (bridge/host_lifecycle_channel.h).
    if (_view)
        _messenger.invokeMethod(bridge::kHostLifecycleChannel,
                                bridge::MethodCall{bridge::kHostEndingMethod, {}},
                                [](bridge::MethodOutcome) {});
    RemoveTrayIcon();
    CleanUpEngineProcesses();
    releaseApp();
}

LRESULT HostWindow::calculateClientArea(HWND window, LPARAM lparam) {
    auto *proposed = reinterpret_cast<NCCALCSIZE_PARAMS *>(lparam);
    RECT &client = proposed->rgrc[0];
    if (IsZoomed(window)) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            client = monitor.rcWork;
        return 0;
    }
    const UINT dpi = GetDpiForWindow(window);
    const int padding = GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
    const int frameX = GetSystemMetricsForDpi(SM_CXSIZEFRAME, dpi);
    const int frameY = GetSystemMetricsForDpi(SM_CYSIZEFRAME, dpi);
    // No caption and no top border: the app draws its own.
    client.left += padding + frameX;
    client.right -= padding + frameX;
    client.bottom -= padding + frameY;
    return 0;
}

void HostWindow::TellVisibility(bool seen) {
    if (!_view || _seen == seen)
        return;
    _seen = seen;
    _messenger.invokeMethod(
        bridge::kWindowManagerEventsChannel,
        bridge::MethodCall{bridge::kWindowVisibilityChangedMethod, bridge::ChannelValue(seen)},
        [](bridge::MethodOutcome) {});
}

LRESULT HostWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCALCSIZE && wparam)
        return calculateClientArea(window, lparam);
    if (message == WM_NCACTIVATE)
        return 1;
    if (_plugins) {
        if (const auto handled = _plugins->HandleTopLevelMessage(message, wparam, lparam))
            return *handled;
    }
    switch (message) {
    case WM_CLOSE:
        ShowWindow(window, SW_HIDE);
        ShowTrayBalloonOnce();
        return 0;
    // Every show, hide, minimise and restore moves the window through these two, whoever asked
    // for it (ShowWindow, the system menu, the taskbar); WM_SHOWWINDOW is not enough, as a show
    // or hide of another window sends it too, and a restore sends none.
    case WM_WINDOWPOSCHANGING:
        // Before the window is seen, so that the app's own window is shown and drawn first.
        if (seenOnceChanged(window, *reinterpret_cast<const WINDOWPOS *>(lparam)))
            TellVisibility(true);
        break;
    case WM_WINDOWPOSCHANGED:
        // Out of sight only once it is: until then the app's window still fills what is seen.
        TellVisibility(isSeen(window));
        break;
    case WM_FONTCHANGE:
        // The app draws its own text: it reloads the system's fonts itself.
        if (_view)
            _messenger.invokeMethod(bridge::kWindowManagerEventsChannel,
                                    bridge::MethodCall{bridge::kWindowSystemFontsChangedMethod, {}},
                                    [](bridge::MethodOutcome) {});
        break;
    case WM_COMMAND:
        if (LOWORD(wparam) == kTrayCommandOpen) {
            BringWindowToFront(window);
            return 0;
        }
        if (LOWORD(wparam) == kTrayCommandQuit) {
            DestroyWindow(window);
            return 0;
        }
        break;
    case kActivateInstanceMessage:
        BringWindowToFront(window);
        return 0;
    case kTrayIconMessage:
        switch (LOWORD(lparam)) {
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
            BringWindowToFront(window);
            break;
        case WM_RBUTTONUP:
            ShowTrayMenu(window);
            break;
        default:
            break;
        }
        return 0;
    default:
        if (message == _taskbarCreatedMessage && message != 0) {
            ReAddTrayIcon(window, GetModuleHandleW(nullptr));
            return 0;
        }
        break;
    }
    return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}
