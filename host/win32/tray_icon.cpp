/*
 * Shows and removes the program's icon in the notification area, with its menu and balloons. The
 * functions share iconData and a few flags: iconAdded becomes true only when AddTrayIcon succeeds,
 * and without it the balloon and removal functions do nothing. The window and id in iconData
 * identify the icon in the later change and delete calls, so they must stay as they were when it
 * was added.
 */
#include "tray_icon.h"

#include "host_messages.h"

#include <shellapi.h>

#include <cwchar>

namespace {

constexpr UINT kTrayIconId = 1;
constexpr wchar_t kTrayTip[] = L"Zelmo VPN";
constexpr wchar_t kBalloonTitle[] = L"Zelmo VPN is still running";
constexpr wchar_t kBalloonText[] = L"Your tunnel stays up. Open it again from here, or right-click to quit.";
constexpr wchar_t kMenuOpenText[] = L"Open Zelmo VPN";
constexpr wchar_t kMenuQuitText[] = L"Quit";

// Process-wide, as the notification area knows only one icon of this program.
NOTIFYICONDATAW iconData{};
bool iconAdded = false;
bool balloonShown = false;
// Whether iconData.hIcon was loaded for this program: the system's shared fallback icon must
// never be destroyed.
bool iconOwned = false;

void releaseIcon() {
    if (iconData.hIcon != nullptr && iconOwned)
        DestroyIcon(iconData.hIcon);
    iconData.hIcon = nullptr;
    iconOwned = false;
}

// Text too long for the field is cut to leave room for the terminator: a capacity of 128 takes at
// most 127 units. The capacity must be at least 1.
void copyText(wchar_t *target, std::size_t capacity, const std::wstring &text) {
    const std::size_t length = text.size() < capacity ? text.size() : capacity - 1;
    wmemcpy(target, text.c_str(), length);
    target[length] = L'\0';
}

bool showBalloon(const std::wstring &title, const std::wstring &text) {
    // A copy, so that the balloon's flags and texts stay out of the shared data. With NIF_INFO
    // alone, the icon and its tip are left as they are.
    NOTIFYICONDATAW balloon = iconData;
    balloon.uFlags = NIF_INFO;
    copyText(balloon.szInfoTitle, std::size(balloon.szInfoTitle), title);
    copyText(balloon.szInfo, std::size(balloon.szInfo), text);
    balloon.dwInfoFlags = NIIF_NONE;
    return Shell_NotifyIconW(NIM_MODIFY, &balloon) != FALSE;
}

} // namespace

void AddTrayIcon(HWND window, HINSTANCE instance) {
    if (iconAdded)
        return;
    releaseIcon();
    iconData = NOTIFYICONDATAW{};
    iconData.cbSize = sizeof iconData;
    iconData.hWnd = window;
    iconData.uID = kTrayIconId;
    iconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    iconData.uCallbackMessage = kTrayIconMessage;
    iconData.hIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kAppIconResourceId), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    // Decided before the fallback is put in: an icon loaded without LR_SHARED has to be destroyed
    // by this program.
    iconOwned = iconData.hIcon != nullptr;
    if (iconData.hIcon == nullptr)
        iconData.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    copyText(iconData.szTip, std::size(iconData.szTip), kTrayTip);
    iconAdded = Shell_NotifyIconW(NIM_ADD, &iconData) != FALSE;
}

void ReAddTrayIcon(HWND window, HINSTANCE instance) {
    if (iconAdded) {
        // Normally gone with the old taskbar; removed in case this one still shows it, since
        // adding an icon that is still there fails.
        Shell_NotifyIconW(NIM_DELETE, &iconData);
        // AddTrayIcon would return at once while this is true.
        iconAdded = false;
        releaseIcon();
    }
    AddTrayIcon(window, instance);
}

void ShowTrayBalloonOnce() {
    if (!iconAdded || balloonShown)
        return;
    // Set before the attempt, so a balloon that fails is not tried again.
    balloonShown = true;
    showBalloon(kBalloonTitle, kBalloonText);
}

bool ShowTrayNotification(const std::wstring &title, const std::wstring &text) {
    return iconAdded && showBalloon(title, text);
}

void RemoveTrayIcon() {
    if (!iconAdded)
        return;
    Shell_NotifyIconW(NIM_DELETE, &iconData);
    releaseIcon();
    iconAdded = false;
}

void ShowTrayMenu(HWND window) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return;
    AppendMenuW(menu, MF_STRING, kTrayCommandOpen, kMenuOpenText);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kTrayCommandQuit, kMenuQuitText);
    POINT cursor{};
    GetCursorPos(&cursor);
    // Without this the menu stays open when the user clicks elsewhere.
    SetForegroundWindow(window);
    // Without TPM_RETURNCMD the choice reaches the window as a WM_COMMAND message. The call
    // returns once the menu is closed, so it can be destroyed below.
    TrackPopupMenu(menu, TPM_BOTTOMALIGN | TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, 0, window,
                   nullptr);
    // An empty message that makes the window's thread switch tasks; without it the menu can vanish
    // at once the next time it is opened.
    PostMessageW(window, WM_NULL, 0, 0);
    DestroyMenu(menu);
}

void BringWindowToFront(HWND window) {
    // SW_SHOW would leave a minimised window minimised.
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    else
        ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
}
