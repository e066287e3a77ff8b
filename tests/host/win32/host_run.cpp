/*
 * Builds a throwaway installation of the host, runs it as a real process and reads back what it
 * left on disk. The constructor lays out the folder and collects environment variables; rules, app
 * calls and further variables have to be set before start(), which lends them to the child and
 * then restores its own environment. From then on the test and the host share only files and
 * window messages: the logs and the report are read afresh at each query, and quitting goes
 * through the main window. The process handles belong to the caller, who ends the process with
 * closeProcess() before the folder is removed.
 */
#include "host_run.h"

#include "host_messages.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path binaryFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// The process id keeps parallel test runs apart and the counter keeps apart several installations
// within one test. Process ids are reused, so a folder left by an earlier run is emptied first.
fs::path freshFolder() {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    const fs::path folder = fs::path(temp) / ("zelmo-host-test-" + std::to_string(GetCurrentProcessId()) +
                                              "-" + std::to_string(++counter));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// A file that does not exist yet reads as no lines, so a log can be polled before anything was
// written to it.
std::vector<nlohmann::json> jsonLines(const fs::path &path) {
    std::vector<nlohmann::json> lines;
    std::ifstream file(path, std::ios::binary);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty())
            lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

void writeJson(const fs::path &path, const nlohmann::json &value) {
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // host can be started.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << value.dump();
}

} // namespace

// _startFolder is derived from _folder, which works because the class declares _folder first.
HostInstall::HostInstall(Layout layout)
    : _folder(freshFolder()), _startFolder(layout.separateStartFolder ? _folder / "start" : _folder) {
    const fs::path bin = binaryFolder();
    // Either build is installed under the same name, so start() and the tests need not know which
    // one runs.
    fs::copy_file(bin / (layout.productionHost ? "ZelmoVPN-production.exe" : "ZelmoVPN.exe"),
                  _folder / "ZelmoVPN.exe");
    fs::create_directories(_startFolder);
    const fs::path powerShell = layout.powerShellOnlyInStartFolder ? _folder / "powershell.exe"
                                                                   : _folder / "system" / "powershell.exe";
    fs::create_directories(powerShell.parent_path());
    fs::copy_file(bin / "powershell.exe", powerShell);
    // Without the data folder the library options have no effect: {false, true} installs no
    // app.dll either.
    if (layout.dataFolder) {
        fs::create_directories(_folder / "data");
        if (layout.appLibrary)
            fs::copy_file(bin / (layout.libraryWithoutEntry ? "library_without_entry.dll" : "app.dll"),
                          _folder / "data" / "app.dll");
    }
    fs::create_directories(_folder / "temp");
    setStandInRules(nlohmann::json::array({{{"program", "powershell"}}}));
    // Values for the child only; start() applies them. An empty value removes the variable there,
    // so with powerShellOnlyInStartFolder a ZELMO_SYSTEM_PROGRAMS_DIR set for the test process is
    // not inherited either.
    _environment = {
        {"ZELMO_STANDIN_LOG", (_folder / "stand_in.log").string()},
        {"ZELMO_STANDIN_RULES", (_folder / "rules.json").string()},
        {"ZELMO_STANDIN_STDIN_WAIT_MS", "0"},
        {"ZELMO_TEST_APP_REPORT", (_folder / "report.json").string()},
        {"ZELMO_TEST_APP_CALL_LOG", (_folder / "system_calls.log").string()},
        {"TEMP", (_folder / "temp").string()},
        {"TMP", (_folder / "temp").string()},
        {"ZELMO_SYSTEM_PROGRAMS_DIR",
         layout.powerShellOnlyInStartFolder ? "" : powerShell.parent_path().string()},
    };
}

// The error_code overload does not throw when a file is still in use; such files simply stay
// behind. A running host is not stopped here.
HostInstall::~HostInstall() {
    std::error_code ignored;
    fs::remove_all(_folder, ignored);
}

void HostInstall::setStandInRules(const nlohmann::json &rules) const {
    writeJson(_folder / "rules.json", rules);
}

void HostInstall::setAppCalls(const nlohmann::json &calls) const {
    writeJson(_folder / "calls.json", calls);
    // The variable is set only when a test has calls to make. The cast relies on the installation
    // itself not being declared const.
    const_cast<HostInstall *>(this)->setEnvironment("ZELMO_TEST_APP_CALLS",
                                                    (_folder / "calls.json").string());
}

// Replaces an existing entry, so each name is stored once and the last value set before start()
// counts.
void HostInstall::setEnvironment(const std::string &name, const std::string &value) {
    for (auto &entry : _environment) {
        if (entry.first == name) {
            entry.second = value;
            return;
        }
    }
    _environment.emplace_back(name, value);
}

PROCESS_INFORMATION HostInstall::start(const std::wstring &arguments) const {
    // The child inherits this process's environment with the installation's variables set; the
    // earlier values come back after (PATH among them).
    std::vector<std::pair<std::string, std::optional<std::string>>> earlier;
    for (const auto &[name, value] : _environment) {
        char current[32768];
        const DWORD length = GetEnvironmentVariableA(name.c_str(), current, sizeof current);
        // The length is 0 for an unset variable and for an empty one, so both are unset again
        // afterwards.
        earlier.emplace_back(name, length > 0 && length < sizeof current ? std::optional<std::string>(current)
                                                                         : std::nullopt);
        SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
    }
    std::wstring commandLine = L"\"" + (_folder / "ZelmoVPN.exe").wstring() + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    // CreateProcessW may write into its command line, so it gets a writable, terminated copy.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::wstring workingFolder = _startFolder.wstring();
    // With no application name given, the program is the first token, and the quotes keep a path
    // with spaces in one piece. A failure is recorded without leaving the function, so the
    // environment is still restored and the caller gets null handles, which waitForExit() and
    // closeProcess() accept.
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, workingFolder.c_str(),
                        &startup, &process))
        ADD_FAILURE() << "cannot start ZelmoVPN.exe: error " << GetLastError();
    for (const auto &[name, value] : earlier)
        SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    return process;
}

std::vector<nlohmann::json> HostInstall::standInCalls() const {
    return jsonLines(_folder / "stand_in.log");
}

std::vector<nlohmann::json> HostInstall::systemCalls(const std::string &function) const {
    std::vector<nlohmann::json> calls;
    for (nlohmann::json &call : jsonLines(_folder / "system_calls.log")) {
        if (call["function"] == function)
            calls.push_back(std::move(call));
    }
    return calls;
}

std::optional<nlohmann::json> HostInstall::report() const {
    std::ifstream file(_folder / "report.json", std::ios::binary);
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str());
}

nlohmann::json HostInstall::waitForReport() const {
    std::optional<nlohmann::json> found;
    // The condition stores what it read, so the report that ended the wait is the one returned.
    waitUntil([&] { return (found = report()).has_value(); });
    if (!found) {
        ADD_FAILURE() << "the test app wrote no report";
        return nlohmann::json::object();
    }
    return *found;
}

std::optional<DWORD> waitForExit(const PROCESS_INFORMATION &process, DWORD limitMs) {
    if (process.hProcess == nullptr || WaitForSingleObject(process.hProcess, limitMs) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return code;
}

// Terminates the process only if it is still running, with 99 to stand out from the exit codes the
// tests expect. Clearing the structure makes a second call do nothing.
void closeProcess(PROCESS_INFORMATION &process) {
    if (process.hProcess != nullptr) {
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(process.hProcess, 99);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    process = PROCESS_INFORMATION{};
}

HWND findMainWindow() {
    // The search covers every process, so with two installations running the result does not tell
    // whose window it is.
    return FindWindowW(kMainWindowClassName, kMainWindowTitle);
}

std::optional<DWORD> quitThroughTray(const PROCESS_INFORMATION &process) {
    HWND window = findMainWindow();
    if (window == nullptr)
        return std::nullopt;
    // Posted rather than sent, so a host that hangs is caught by the limit in waitForExit(). The
    // process passed in has to be the window's owner, or the wait is for the wrong one.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(kTrayCommandQuit, 0), 0);
    return waitForExit(process);
}
