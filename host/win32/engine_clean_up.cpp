#include "engine_clean_up.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kCleanUpTimeoutMs = 10000;

// One line, without double quotes, so it travels as one quoted argument after -Command. The
// process-id text must be digits only and is converted to a number before any command sees it;
// $PID is PowerShell's own (read-only) id of the script's process.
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
    L"if ($engine) { taskkill /F /PID $id 2>$null } "
    L"}; "
    L"Remove-Item -LiteralPath $file -Force -ErrorAction SilentlyContinue "
    L"} "
    L"}; "
    L"Get-CimInstance Win32_Process | Where-Object { "
    L"($_.Name -eq 'xray.exe' -or $_.Name -eq 'sing-box.exe') -and $_.SessionId -eq $session -and "
    L"($_.CommandLine -like '*zelmovpn*' -or $_.CommandLine -like '*korvane*') } | "
    L"ForEach-Object { Stop-Process -Id $_.ProcessId -Force -ErrorAction SilentlyContinue }";

} // namespace

std::wstring_view EngineCleanUpScript() {
    return kScript;
}

void CleanUpEngineProcesses() {
    std::wstring commandLine = L"powershell.exe -NoProfile -NonInteractive -WindowStyle Hidden -Command \"" +
                               std::wstring(EngineCleanUpScript()) + L"\"";
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
    writable.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &process))
        return;
    WaitForSingleObject(process.hProcess, kCleanUpTimeoutMs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
