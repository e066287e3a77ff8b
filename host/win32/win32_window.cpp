/*
 * Creates a top-level window, hands its messages to a C++ object and keeps the child content, the
 * DPI-dependent sizes and the frame style up to date. Open passes the object to CreateWindowExW;
 * RoutingWindowProc stores it in the window at WM_NCCREATE and sends the later messages to
 * HandleWindowMessage. Destruction can start in Teardown or with WM_DESTROY, and both clear
 * _window first, so Teardown does not destroy a window twice. The window class is shared by the
 * process: a count of living objects decides when Teardown may unregister it.
 */
#include "win32_window.h"

#include "host_messages.h"
#include "window_frame_style.h"

#include <shellscalingapi.h>

namespace {

// Process-wide: the window class is registered while at least one window object lives.
int livingWindowObjects = 0;
bool windowClassRegistered = false;

constexpr int kMinimumWidth = 1100;
constexpr int kMinimumHeight = 700;
constexpr double kBaseDpi = 96.0;

using EnableNonClientDpiScalingFunction = BOOL(WINAPI *)(HWND);

// False when the system refused the class: no window can be created then.
bool registerWindowClass() {
    if (windowClassRegistered)
        return true;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Win32Window::RoutingWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kAppIconResourceId));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = CreateSolidBrush(RGB(10, 10, 11));
    windowClass.lpszClassName = kMainWindowClassName;
    // A class that already exists serves as well. On any other failure no class took the brush
    // over, so it is deleted here; a registered class owns its brush.
    if (RegisterClassW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        DeleteObject(windowClass.hbrBackground);
        return false;
    }
    windowClassRegistered = true;
    return true;
}

// Fails while a window of the class still exists: the teardown inside the last window's own
// WM_DESTROY comes too early, and the one after DestroyWindow has returned does it.
void unregisterWindowClass() {
    if (UnregisterClassW(kMainWindowClassName, GetModuleHandleW(nullptr)))
        windowClassRegistered = false;
}

double monitorScale(POINT point) {
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    // Without a usable DPI the scale is 1.0; otherwise 144 DPI gives 144 / 96 = 1.5.
    if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return 1.0;
    return dpiX / kBaseDpi;
}

int scaled(int value, double scale) {
    return static_cast<int>(value * scale);
}

// Looked up at run time, so the program also starts where User32 does not export the function.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = GetModuleHandleW(L"User32.dll");
    if (user32 == nullptr)
        return;
    const auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable != nullptr)
        enable(window);
}

void setIcon(HWND window, WPARAM which, int width, int height) {
    // LR_SHARED leaves the icon with the system, so it must not be destroyed here.
    const HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResourceId),
                                   IMAGE_ICON, width, height, LR_SHARED);
    if (icon != nullptr)
        SendMessageW(window, WM_SETICON, which, reinterpret_cast<LPARAM>(icon));
}

} // namespace

Win32Window::Win32Window() {
    ++livingWindowObjects;
}

Win32Window::~Win32Window() {
    // Counted down before Teardown, which gives the class back only when the count is 0.
    --livingWindowObjects;
    // The derived part is gone: only the base's BeforeDestroy runs here.
    Teardown();
}

bool Win32Window::Open(const std::wstring &title, Point origin, Size size) {
    // A second Open first destroys the earlier window. BeforeDestroy therefore also runs before
    // the first window exists.
    Teardown();
    if (!registerWindowClass())
        return false;

    const double scale = monitorScale(POINT{origin.x, origin.y});
    HWND window =
        CreateWindowExW(0, kMainWindowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                        scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale),
                        nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr)
        return false;

    ApplySystemTheme(window);
    setIcon(window, ICON_BIG, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    setIcon(window, ICON_SMALL, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    ApplyWindowFrameStyle(window);
    return AfterCreate();
}

void Win32Window::Teardown() {
    // Runs again when DestroyWindow sends WM_DESTROY, whose handler calls Teardown once more, so
    // an override has to bear repeated calls.
    BeforeDestroy();
    if (_window != nullptr) {
        // Forgotten first: the WM_DESTROY that DestroyWindow sends must not destroy it again.
        HWND window = _window;
        _window = nullptr;
        DestroyWindow(window);
    }
    if (livingWindowObjects == 0 && windowClassRegistered)
        unregisterWindowClass();
}

RECT Win32Window::ClientBounds() const {
    RECT bounds{};
    GetClientRect(_window, &bounds);
    return bounds;
}

void Win32Window::EmbedContent(HWND content) {
    // Remembered so that WM_SIZE keeps it filling the client area and WM_ACTIVATE gives it the
    // focus.
    _childContent = content;
    SetParent(content, _window);
    const RECT bounds = ClientBounds();
    MoveWindow(content, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
               TRUE);
    SetFocus(content);
}

bool Win32Window::ShowNormal() {
    return ShowWindow(_window, SW_SHOWNORMAL) != 0;
}

LRESULT CALLBACK Win32Window::RoutingWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // This message carries the pointer given to CreateWindowExW. Messages sent before it, such as
    // the first WM_GETMINMAXINFO, find no object and get the default handling.
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lparam);
        auto *object = static_cast<Win32Window *>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
        enableNonClientDpiScaling(window);
        object->_window = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (auto *object = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return object->HandleWindowMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        // The system is already destroying the window; cleared, so that Teardown does not call
        // DestroyWindow again.
        _window = nullptr;
        Teardown();
        if (_quitOnDestroy)
            PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        if (_childContent != nullptr) {
            const RECT bounds = ClientBounds();
            MoveWindow(_childContent, bounds.left, bounds.top, bounds.right - bounds.left,
                       bounds.bottom - bounds.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (_childContent != nullptr)
            SetFocus(_childContent);
        ApplyWindowFrameStyle(window);
        return 0;
    case WM_DWMCOMPOSITIONCHANGED:
        ApplyWindowFrameStyle(window);
        return 0;
    case WM_SHOWWINDOW:
        if (wparam)
            ApplyWindowFrameStyle(window);
        break;
    case WM_GETMINMAXINFO: {
        // The minimum is kept in logical pixels: at 144 DPI, 1100 x 700 becomes 1650 x 1050
        // physical pixels.
        const double scale = GetDpiForWindow(window) / kBaseDpi;
        auto *limits = reinterpret_cast<MINMAXINFO *>(lparam);
        limits->ptMinTrackSize.x = scaled(kMinimumWidth, scale);
        limits->ptMinTrackSize.y = scaled(kMinimumHeight, scale);
        return 0;
    }
    case WM_WINDOWPOSCHANGED:
        if (reinterpret_cast<const WINDOWPOS *>(lparam)->flags & SWP_FRAMECHANGED)
            ApplyWindowFrameStyle(window);
        // The default handling must still run, as it is what sends WM_SIZE and WM_MOVE.
        break;
    case WM_DPICHANGED: {
        // Windows suggests a rectangle for the new DPI; taking it keeps the window's logical size,
        // and the WM_SIZE that a changed size brings refits the child.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    default:
        break;
    }
    // Messages that follow WM_DESTROY, such as WM_NCDESTROY, find _window null and need the handle
    // they came with.
    return DefWindowProcW(_window != nullptr ? _window : window, message, wparam, lparam);
}
