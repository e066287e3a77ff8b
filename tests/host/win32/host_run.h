#pragma once

#include <windows.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One installation of ZelmoVPN.exe in a temporary folder, started as a real process: the
// executable, the stand-in command as powershell.exe in a folder of its own (named to the host
// by ZELMO_SYSTEM_PROGRAMS_DIR, the development builds' stand-in for the system folder), and the
// test app as data\app.dll. Every file the host, the app and the stand-in write goes to this
// folder; the environment of each start points them there.
class HostInstall {
public:
    struct Layout {
        bool dataFolder = true;
        bool appLibrary = true;
        // A library that does not export the entry point, in place of the test app.
        bool libraryWithoutEntry = false;
        // The stand-in only beside the executable, in the folder the host starts in, and no
        // ZELMO_SYSTEM_PROGRAMS_DIR: where a bare "powershell.exe" would be found first.
        bool powerShellOnlyInStartFolder = false;
        // The host starts in startFolder() rather than in its own folder.
        bool separateStartFolder = false;
        // The production build of the host (without the development seams) as ZelmoVPN.exe.
        bool productionHost = false;
    };

    explicit HostInstall(Layout layout);
    HostInstall() : HostInstall(Layout{}) {}
    ~HostInstall();
    HostInstall(const HostInstall &) = delete;
    HostInstall &operator=(const HostInstall &) = delete;

    const std::filesystem::path &folder() const { return _folder; }
    std::filesystem::path file(const std::string &name) const { return _folder / name; }
    // Where the host starts: its own folder, or "start" inside it (Layout::separateStartFolder).
    const std::filesystem::path &startFolder() const { return _startFolder; }

    // The stand-in's rules (JSON array); by default every PowerShell call succeeds at once.
    void setStandInRules(const nlohmann::json &rules) const;
    // The channel calls the test app makes after its first frame.
    void setAppCalls(const nlohmann::json &calls) const;
    // Extra environment of the next starts ("" removes a variable).
    void setEnvironment(const std::string &name, const std::string &value);

    // Starts ZelmoVPN.exe with the given command-line tail (as written, quoting included).
    PROCESS_INFORMATION start(const std::wstring &arguments = L"") const;

    std::vector<nlohmann::json> standInCalls() const;
    // What the test app saw the host ask of the system, by function name.
    std::vector<nlohmann::json> systemCalls(const std::string &function) const;
    std::vector<nlohmann::json> trayCalls() const { return systemCalls("Shell_NotifyIconW"); }
    std::optional<nlohmann::json> report() const;
    // Waits for the test app's report; fails the test when it does not come.
    nlohmann::json waitForReport() const;

private:
    std::filesystem::path _folder;
    std::filesystem::path _startFolder;
    std::vector<std::pair<std::string, std::string>> _environment;
};

// Waits for the process to end (a generous safety limit, not a speed check) and gives its exit
// code; none when it did not end.
std::optional<DWORD> waitForExit(const PROCESS_INFORMATION &process, DWORD limitMs = 60000);
void closeProcess(PROCESS_INFORMATION &process);

// The main window as a second instance finds it (hidden windows included).
HWND findMainWindow();

// Polls until the condition holds or the safety limit passes.
template <typename Condition> bool waitUntil(Condition condition, DWORD limitMs = 30000) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (!condition()) {
        if (GetTickCount64() > end)
            return false;
        Sleep(20);
    }
    return true;
}

// Quits the running host through the tray menu's command and waits for its exit code.
std::optional<DWORD> quitThroughTray(const PROCESS_INFORMATION &process);
