// Quits a running Zelmo VPN as a person does from its notification-area menu: posts the menu's
// Quit command to the main window, which the host handles as that menu's click (the app is told
// the host is ending, the engines are cleaned up, the program ends). Used by the Wine run, where
// no notification area can be clicked.
//
// Waits for the window for at most 10 s. Exit code 0 once the command is posted, 1 when no
// window was found, 2 when posting it failed.
#include "host_messages.h"

#include <windows.h>

namespace {

constexpr int kWindowWaitSteps = 100;
constexpr DWORD kWindowWaitStepMs = 100;

} // namespace

int wmain() {
    HWND window = nullptr;
    for (int step = 0; step < kWindowWaitSteps && window == nullptr; ++step) {
        window = FindWindowW(kMainWindowClassName, kMainWindowTitle);
        if (window == nullptr)
            Sleep(kWindowWaitStepMs);
    }
    if (window == nullptr)
        return 1;
    if (!PostMessageW(window, WM_COMMAND, MAKEWPARAM(kTrayCommandQuit, 0), 0))
        return 2;
    return 0;
}
