// ZelmoVPN.exe: one instance per user, the main window with the app inside, and the message loop.
#include "command_line_arguments.h"
#include "debug_console.h"
#include "host_messages.h"
#include "host_project.h"
#include "host_window.h"
#include "library_search.h"
#include "qt_plugin_variables.h"
#include "single_instance.h"

#include <windows.h>

#include <objbase.h>
#include <shobjidl.h>

#include <memory>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    RestrictLibrarySearch();
#if defined(ZELMO_PRODUCTION)
    DropQtPluginVariables();
#endif
    // Held until the process ends.
    const SingleInstance instance;
    // A second start ends here, before it has a console, COM or a window.
    if (!instance.IsFirst())
        return 0;

    // Set before the window exists, so that the taskbar groups it under this id from the start.
    SetCurrentProcessExplicitAppUserModelID(kApplicationUserModelId);
    // Attaching fails when the parent has no console, as on a start from Explorer; only then does
    // a debugger's presence count.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachDebugConsole();
    // The shell's dialogs expect a single-threaded apartment, which needs the message loop below.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    auto window = std::make_unique<HostWindow>(DefaultHostProject(CommandLineArgumentsUtf8()));
    if (!window->Open(kMainWindowTitle, Win32Window::Point{80, 40}, Win32Window::Size{1200, 720})) {
        window.reset();
        return 1;
    }
    window->SetQuitOnDestroy(true);

    MSG message;
    // Zero is the quit message and -1 an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return 0;
}
