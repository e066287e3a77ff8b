#include "engine_clean_up.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kCleanUpTimeoutMs = 10000;

// One line, without double quotes, so it travels as one quoted argument after -Command. The
// process-id text must be digits only and is converted to a number before any command sees it;
// $PID is PowerShell's own (read-only) id of the script's process. taskkill is named by its path
// in the system folder, which PowerShell would otherwise look up on PATH.
constexpr wchar_t kScript[] =
    L"$ErrorActionPreference = 'SilentlyContinue'; "
    L"$folder = Join-Path $env:TEMP 'zelmovpn'; "
    L"$session = (Get-Process -Id $PID).SessionId; "
    L"foreach ($name in @('xray.pid', 'singbox.pid', 'ping.pid')) { "
    L"$file = Join-Path $folder $name; "
    L"if (Test-Path -LiteralPath $file) { "
    L"$text = ([string](Get-Content -LiteralPath $file -Raw)).Trim(); "
    L"if ($text -match '^[0-9]{1,10}$') { "
    L"$id = [long]$text; "
    L"$written = (Get-Item -LiteralPath $file).LastWriteTime; "
    L"$engine = Get-CimInstance Win32_Process -Filter ('ProcessId = ' + $id) | Where-Object { "
    L"($_.Name -eq 'xray.exe' -or $_.Name -eq 'sing-box.exe') -and $_.SessionId -eq $session -and "
    L"$_.CreationDate -le $written }; "
    L"if ($engine) { & (Join-Path ([Environment]::SystemDirectory) 'taskkill.exe') /F /PID $id 2>$null } "
    L"}; "
    L"Remove-Item -LiteralPath $file -Force -ErrorAction SilentlyContinue "
    L"} "
    L"}; "
    L"Get-CimInstance Win32_Process | Where-Object { "
    L"($_.Name -eq 'xray.exe' -or $_.Name -eq 'sing-box.exe') -and $_.SessionId -eq $session -and "
    L"($_.CommandLine -like '*zelmovpn*' -or $_.CommandLine -like '*korvane*') } | "
    L"ForEach-Object { Stop-Process -Id $_.ProcessId -Force -ErrorAction SilentlyContinue }";

} // namespace

// PowerShell by its full path in the system folder: a bare "powershell.exe" would be looked up in
// the program's folder and the start folder first, where anyone who can write a file there could
// run code with the user's (or the elevated program's) rights. Development builds let the tests
// and the demo name a folder of stand-ins instead.
std::wstring PowerShellPath() {
#if !defined(ZELMO_PRODUCTION)
    std::wstring standIns(MAX_PATH, L'\0');
    const DWORD standInsLength = GetEnvironmentVariableW(L"ZELMO_SYSTEM_PROGRAMS_DIR", standIns.data(),
                                                         static_cast<DWORD>(standIns.size()));
    if (standInsLength > 0 && standInsLength < standIns.size()) {
        standIns.resize(standInsLength);
        return standIns + L"\\powershell.exe";
    }
#endif
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size())
        return {};
    folder.resize(length);
    return folder + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}

std::wstring_view EngineCleanUpScript() {
    return kScript;
}

void CleanUpEngineProcesses() {
    const std::wstring program = PowerShellPath();
    if (program.empty())
        return;
    std::wstring commandLine = L"\"" + program +
                               L"\" -NoProfile -NonInteractive -WindowStyle Hidden -Command \"" +
                               std::wstring(EngineCleanUpScript()) + L"\"";
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), writable.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return;
    WaitForSingleObject(process.hProcess, kCleanUpTimeoutMs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
