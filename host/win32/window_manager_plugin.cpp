/*
 * Carries out window calls from a bridge channel on one native window: state queries, commands and
 * setters. HandleCall offers the method to handleQuery, handleCommand and handleSetter in turn;
 * the first that knows it answers the result, with a value or an error, and returns true.
 * HandleTopLevelMessage is the other way in: it has to see the window's messages so that the
 * cached DPI stays current and the stored size limits reach WM_GETMINMAXINFO. Sizes are converted
 * with the window's own scale, positions through the layout of the displays.
 */
#include "window_manager_plugin.h"

#include "channel_arguments.h"
#include "display_layout.h"
#include "text_conversion.h"

#include "bridge/window_manager_channel.h"

#include <shobjidl.h>

namespace {

using bridge::ChannelValue;

void invalidArgument(const bridge::PendingResult &result, const char *expected) {
    result.error(bridge::kWindowInvalidArgumentErrorCode, std::string("Expected ") + expected);
}

ChannelValue sizeValue(double width, double height) {
    return bridge::ValueMap{{bridge::kWindowWidthKey, width}, {bridge::kWindowHeightKey, height}};
}

constexpr UINT kBaseDpi = 96;

UINT dpiOf(HWND window) {
    // GetDpiForWindow gives 0 for an invalid handle; 96 then stands in, so that scale() is never 0
    // and can be divided by.
    const UINT dpi = GetDpiForWindow(window);
    return dpi == 0 ? kBaseDpi : dpi;
}

} // namespace

// The DPI is read once here and afterwards changes only with WM_DPICHANGED in
// HandleTopLevelMessage.
WindowManagerPlugin::WindowManagerPlugin(HWND window) : _window(window), _dpi(dpiOf(window)) {}

double WindowManagerPlugin::scale() const {
    return double(_dpi) / kBaseDpi;
}

// Carries a limit from the DPI it was stored at to the window's DPI now: 1650 stored at 144
// becomes 1650 x 96 / 144 = 1100 at 96. MulDiv multiplies in 64 bits and rounds to the nearest
// pixel. The stored DPI is a copy of _dpi, which is never 0.
POINT WindowManagerPlugin::physicalLimit(const Limit &limit) const {
    return POINT{MulDiv(limit.width, static_cast<int>(_dpi), static_cast<int>(limit.dpi)),
                 MulDiv(limit.height, static_cast<int>(_dpi), static_cast<int>(limit.dpi))};
}

void WindowManagerPlugin::HandleCall(const bridge::MethodCall &call, const bridge::PendingResult &result) {
    if (handleQuery(call.method, result) || handleCommand(call.method, result) || handleSetter(call, result))
        return;
    result.notImplemented();
}

bool WindowManagerPlugin::handleQuery(const std::string &method, const bridge::PendingResult &result) {
    if (method == bridge::kWindowIsFullScreenMethod) {
        result.success(_fullScreen);
    } else if (method == bridge::kWindowIsMaximizedMethod) {
        result.success(IsZoomed(_window) != FALSE);
    } else if (method == bridge::kWindowIsMinimizedMethod) {
        result.success(IsIconic(_window) != FALSE);
    } else if (method == bridge::kWindowGetSizeMethod || method == bridge::kWindowGetPositionMethod) {
        RECT bounds{};
        GetWindowRect(_window, &bounds);
        // The size is divided by the window's scale, 1650 at 1.5 giving 1100. A position depends
        // on where the displays lie, so it goes through ToLogical instead.
        const double s = scale();
        if (method == bridge::kWindowGetSizeMethod) {
            result.success(sizeValue((bounds.right - bounds.left) / s, (bounds.bottom - bounds.top) / s));
        } else {
            const desktop_coordinates::LogicalPoint origin =
                desktop_coordinates::ToLogical(CurrentDisplays(), {bounds.left, bounds.top});
            result.success(
                bridge::ValueMap{{bridge::kWindowXKey, origin.x}, {bridge::kWindowYKey, origin.y}});
        }
    } else {
        return false;
    }
    return true;
}

bool WindowManagerPlugin::handleCommand(const std::string &method, const bridge::PendingResult &result) {
    if (method == bridge::kWindowEnsureInitializedMethod ||
        method == bridge::kWindowWaitUntilReadyToShowMethod) {
        // The plugin exists only while the main window does.
    } else if (method == bridge::kWindowUnmaximizeMethod) {
        // SW_RESTORE would also bring back a minimised window, so it is sent only to a maximised
        // one.
        if (IsZoomed(_window))
            ShowWindow(_window, SW_RESTORE);
    } else if (method == bridge::kWindowRestoreMethod) {
        ShowWindow(_window, SW_RESTORE);
    } else if (method == bridge::kWindowShowMethod) {
        ShowWindow(_window, IsIconic(_window) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(_window);
    } else if (method == bridge::kWindowFocusMethod) {
        if (IsIconic(_window))
            ShowWindow(_window, SW_RESTORE);
        SetForegroundWindow(_window);
    } else if (method == bridge::kWindowMinimizeMethod) {
        ShowWindow(_window, SW_MINIMIZE);
    } else if (method == bridge::kWindowCloseMethod) {
        // The window's own close handling hides it to the notification area.
        PostMessageW(_window, WM_CLOSE, 0, 0);
    } else if (method == bridge::kWindowStartDraggingMethod) {
        // The system's move loop follows the pointer while the button stays down; posted, so the
        // call is answered before the loop runs. With the button already up there is nothing to
        // follow, and the loop would wait for the keyboard instead.
        const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
        // GetAsyncKeyState reports the physical buttons, so with swapped buttons the right one is
        // asked for; the high bit means that it is down now.
        if (GetAsyncKeyState(primary) & 0x8000) {
            // A window that holds the mouse capture would keep the pointer's messages from the
            // move loop.
            ReleaseCapture();
            PostMessageW(_window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
        }
    } else {
        return false;
    }
    result.success();
    return true;
}

bool WindowManagerPlugin::handleSetter(const bridge::MethodCall &call, const bridge::PendingResult &result) {
    const std::string &method = call.method;
    const ChannelValue &argument = call.argument;
    if (method == bridge::kWindowSetFullScreenMethod || method == bridge::kWindowSetSkipTaskbarMethod ||
        method == bridge::kWindowSetResizableMethod || method == bridge::kWindowSetMaximizableMethod) {
        // A wrong argument still returns true: the method was recognised and has its answer, and
        // false would make HandleCall answer a second time.
        if (!argument.isBoolean()) {
            invalidArgument(result, "a boolean");
            return true;
        }
        const bool on = argument.asBoolean();
        if (method == bridge::kWindowSetFullScreenMethod) {
            setFullScreen(on);
        } else if (method == bridge::kWindowSetSkipTaskbarMethod) {
            if (!setSkipTaskbar(on)) {
                result.error("taskbar_unavailable", "The taskbar cannot be changed");
                return true;
            }
        } else if (method == bridge::kWindowSetResizableMethod) {
            setStyleBit(WS_THICKFRAME, on);
        } else {
            setStyleBit(WS_MAXIMIZEBOX, on);
        }
        result.success();
        return true;
    }
    if (method == bridge::kWindowSetTitleMethod) {
        // None covers both an argument that is no text and one that is not valid UTF-8; empty text
        // is accepted and clears the title.
        const auto title = argument.isText() ? Utf8ToWide(argument.asText()) : std::nullopt;
        if (!title) {
            invalidArgument(result, "a UTF-8 text");
            return true;
        }
        SetWindowTextW(_window, title->c_str());
        result.success();
        return true;
    }
    if (method == bridge::kWindowSetSizeMethod || method == bridge::kWindowSetPositionMethod) {
        const bool size = method == bridge::kWindowSetSizeMethod;
        const auto first = NumberIn(argument, size ? bridge::kWindowWidthKey : bridge::kWindowXKey);
        const auto second = NumberIn(argument, size ? bridge::kWindowHeightKey : bridge::kWindowYKey);
        // Only sizes must not be negative: a display to the left of the primary one, or above it,
        // has negative coordinates.
        if (!first || !second || (size && (*first < 0 || *second < 0))) {
            invalidArgument(result, size ? "{width, height}" : "{x, y}");
            return true;
        }
        if (size) {
            const double s = scale();
            SetWindowPos(_window, nullptr, 0, 0, static_cast<int>(*first * s), static_cast<int>(*second * s),
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        } else {
            // The point names its display: the window goes there, and the system gives it that
            // display's scale.
            const desktop_coordinates::PhysicalPoint origin =
                desktop_coordinates::ToPhysical(CurrentDisplays(), {*first, *second});
            SetWindowPos(_window, nullptr, origin.x, origin.y, 0, 0,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        }
        result.success();
        return true;
    }
    if (method == bridge::kWindowSetMinimumSizeMethod || method == bridge::kWindowSetMaximumSizeMethod) {
        const auto width = NumberIn(argument, bridge::kWindowWidthKey);
        const auto height = NumberIn(argument, bridge::kWindowHeightKey);
        const auto ratio = NumberIn(argument, bridge::kWindowDevicePixelRatioKey);
        // Written as not greater than zero, the test on the ratio also refuses NaN.
        if (!width || !height || !ratio || *width < 0 || *height < 0 || !(*ratio > 0)) {
            invalidArgument(result, "{width, height, devicePixelRatio}");
            return true;
        }
        // Measured at the ratio the app gave, which is the window's scale now; the limit then
        // follows the window to every other scale.
        const Limit limit{static_cast<int>(*width * *ratio), static_cast<int>(*height * *ratio), _dpi};
        if (method == bridge::kWindowSetMinimumSizeMethod)
            _minimumSize = limit;
        else
            _maximumSize = limit;
        result.success();
        return true;
    }
    return false;
}

void WindowManagerPlugin::setFullScreen(bool fullScreen) {
    // Entering twice would save the full-screen style and placement over the normal ones, and
    // leaving would then have nothing to go back to.
    if (fullScreen == _fullScreen)
        return;
    if (fullScreen) {
        _placementBeforeFullScreen.length = sizeof _placementBeforeFullScreen;
        GetWindowPlacement(_window, &_placementBeforeFullScreen);
        _styleBeforeFullScreen = GetWindowLongPtrW(_window, GWL_STYLE);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(_window, MONITOR_DEFAULTTONEAREST), &monitor);
        SetWindowLongPtrW(_window, GWL_STYLE,
                          _styleBeforeFullScreen & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
        const RECT &area = monitor.rcMonitor;
        SetWindowPos(_window, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        // The style goes back first, so that the placement is applied to a window with its former
        // frame bits; the last call makes the system work out the frame anew.
        SetWindowLongPtrW(_window, GWL_STYLE, _styleBeforeFullScreen);
        SetWindowPlacement(_window, &_placementBeforeFullScreen);
        SetWindowPos(_window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    _fullScreen = fullScreen;
}

// Adds or removes the window's taskbar button. COM must be initialised on this thread, or the
// object cannot be created and the result is false. HrInit has to succeed before the tab calls,
// and the object is released whether they succeed or not.
bool WindowManagerPlugin::setSkipTaskbar(bool skip) {
    ITaskbarList *taskbar = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                reinterpret_cast<void **>(&taskbar))))
        return false;
    bool done = SUCCEEDED(taskbar->HrInit());
    if (done)
        done = SUCCEEDED(skip ? taskbar->DeleteTab(_window) : taskbar->AddTab(_window));
    taskbar->Release();
    return done;
}

// Changes the given style bit and leaves the others as they are. Windows caches the frame, so the
// change needs SWP_FRAMECHANGED to take effect.
void WindowManagerPlugin::setStyleBit(LONG_PTR bit, bool on) {
    const LONG_PTR style = GetWindowLongPtrW(_window, GWL_STYLE);
    SetWindowLongPtrW(_window, GWL_STYLE, on ? style | bit : style & ~bit);
    SetWindowPos(_window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

std::optional<LRESULT> WindowManagerPlugin::HandleTopLevelMessage(UINT message, WPARAM wparam,
                                                                  LPARAM lparam) {
    // The new DPI is only noted; the empty result says that the message is not handled here.
    if (message == WM_DPICHANGED) {
        if (const UINT dpi = LOWORD(wparam); dpi != 0)
            _dpi = dpi;
        return std::nullopt;
    }
    if (message != WM_GETMINMAXINFO || (!_minimumSize && !_maximumSize))
        return std::nullopt;
    auto *limits = reinterpret_cast<MINMAXINFO *>(lparam);
    if (_minimumSize)
        limits->ptMinTrackSize = physicalLimit(*_minimumSize);
    // A maximum with a zero side means no maximum: ptMaxTrackSize keeps what it held, so setting 0
    // x 0 lifts an earlier limit.
    if (_maximumSize && _maximumSize->width > 0 && _maximumSize->height > 0)
        limits->ptMaxTrackSize = physicalLimit(*_maximumSize);
    return 0;
}
