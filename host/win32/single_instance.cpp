#include "single_instance.h"

#include "host_messages.h"

namespace {

constexpr DWORD kWaitForFirstInstanceMs = 10000;

} // namespace

SingleInstance::SingleInstance() {
    _mutex = CreateMutexW(nullptr, TRUE, kSingleInstanceMutexName);
    // Without a mutex this run has no single-instance protection.
    if (_mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS)
        return;
    if (HWND running = FindWindowW(kMainWindowClassName, kMainWindowTitle)) {
        // Only the process the user just started may take the foreground; it hands that right to
        // the first instance, whose window would otherwise only flash in the taskbar.
        DWORD runningProcess = 0;
        if (GetWindowThreadProcessId(running, &runningProcess) != 0 && runningProcess != 0)
            AllowSetForegroundWindow(runningProcess);
        PostMessageW(running, kActivateInstanceMessage, 0, 0);
    }
    const DWORD waited = WaitForSingleObject(_mutex, kWaitForFirstInstanceMs);
    // An abandoned mutex belongs to an instance that is gone.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        return;
    CloseHandle(_mutex);
    _mutex = nullptr;
    _first = false;
}

SingleInstance::~SingleInstance() {
    if (_mutex != nullptr)
        CloseHandle(_mutex);
}
