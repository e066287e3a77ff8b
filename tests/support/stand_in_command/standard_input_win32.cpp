// The Windows build of standard_input.h, for the stand-in that the Windows host's tests start.
#include "standard_input.h"

#include <windows.h>

StandardInput readStandardInput(int quietMs) {
    StandardInput input;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    // Started without inherited handles (as the host starts PowerShell) there is nothing to read.
    if (in == nullptr || in == INVALID_HANDLE_VALUE || GetFileType(in) == FILE_TYPE_CHAR)
        return input;
    char buffer[65536];
    if (GetFileType(in) != FILE_TYPE_PIPE) {
        for (;;) {
            DWORD count = 0;
            if (!ReadFile(in, buffer, sizeof buffer, &count, nullptr) || count == 0) {
                input.closed = true;
                return input;
            }
            input.data.append(buffer, count);
        }
    }
    // A pipe may stay open and silent: poll it and stop after quietMs without data.
    DWORD silentMs = 0;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(in, nullptr, 0, nullptr, &available, nullptr)) {
            input.closed = GetLastError() == ERROR_BROKEN_PIPE;
            return input;
        }
        if (available == 0) {
            if (silentMs >= static_cast<DWORD>(quietMs))
                return input;
            Sleep(10);
            silentMs += 10;
            continue;
        }
        DWORD count = 0;
        if (!ReadFile(in, buffer, available < sizeof buffer ? available : sizeof buffer, &count, nullptr)) {
            input.closed = GetLastError() == ERROR_BROKEN_PIPE;
            return input;
        }
        input.data.append(buffer, count);
        silentMs = 0;
    }
}
