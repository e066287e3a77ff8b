// Does to a running Zelmo VPN what a person does where the Wine run cannot click: "open" and
// "quit" post the notification-area menu's Open and Quit commands to the main window (the host
// handles them as that menu's clicks: Quit tells the app the host is ending, cleans up the engines
// and ends the program), "restore" posts the taskbar's restore (WM_SYSCOMMAND SC_RESTORE); "state"
// prints "hidden", "minimised" or "shown", so that the run knows the window went where the app's
// own buttons sent it.
//
// Waits for the window for at most 10 s. Exit code 0 once the command is posted (or the state
// printed), 1 when no window was found, 2 when posting it failed, 3 for any other argument.
#include "host_messages.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr int kWindowWaitSteps = 100;
constexpr DWORD kWindowWaitStepMs = 100;

HWND waitForMainWindow() {
    HWND window = nullptr;
    for (int step = 0; step < kWindowWaitSteps && window == nullptr; ++step) {
        window = FindWindowW(kMainWindowClassName, kMainWindowTitle);
        if (window == nullptr)
            Sleep(kWindowWaitStepMs);
    }
    return window;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc != 2)
        return 3;
    const wchar_t *command = argv[1];
    const bool open = std::wcscmp(command, L"open") == 0;
    const bool quit = std::wcscmp(command, L"quit") == 0;
    const bool restore = std::wcscmp(command, L"restore") == 0;
    const bool state = std::wcscmp(command, L"state") == 0;
    if (!open && !quit && !restore && !state)
        return 3;
    HWND window = waitForMainWindow();
    if (window == nullptr)
        return 1;
    if (state) {
        const char *seen = !IsWindowVisible(window) ? "hidden" : IsIconic(window) ? "minimised" : "shown";
        std::printf("%s\n", seen);
        return 0;
    }
    BOOL posted = FALSE;
    if (restore)
        posted = PostMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    else
        posted =
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(open ? kTrayCommandOpen : kTrayCommandQuit, 0), 0);
    return posted ? 0 : 2;
}
