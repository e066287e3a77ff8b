#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// The desktop's shell, stood in for inside this process: its class of shell windows is registered
// here, so a request that asks for the desktop's automation object (as DesktopShell does) reaches
// these objects, which record what they are asked to start instead of starting it. Wine's own
// desktop does not offer that object. Registering and revoking a class with the system's COM
// service takes seconds under Wine, so the one stand-in stays registered until the process ends.
class StandInDesktopShell {
public:
    // Registered on this thread at the first call.
    static StandInDesktopShell &registered();

    struct Execution {
        std::wstring file;
        // None when no text was given.
        std::wstring arguments;
        bool argumentsGiven = false;
        bool folderGiven = false;
        bool verbGiven = false;
        int show = -1;
    };

    StandInDesktopShell(const StandInDesktopShell &) = delete;
    StandInDesktopShell &operator=(const StandInDesktopShell &) = delete;

    bool isRegistered() const { return _cookie != 0; }
    // The window classes FindWindowSW was asked for, with its options.
    const std::vector<std::pair<int, int>> &searches() const;
    const std::vector<Execution> &executions() const;
    // Forgets what was recorded so far.
    void clear();

    struct Objects;

private:
    StandInDesktopShell();
    ~StandInDesktopShell() = default;

    std::unique_ptr<Objects> _objects;
    DWORD _cookie = 0;
};
