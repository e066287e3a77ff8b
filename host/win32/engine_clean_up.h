#pragma once

#include <string>
#include <string_view>

// The PowerShell script that ends leftover engine processes of this user's session: the ones
// named by the engines' process-id files in %TEMP%\zelmovpn (only when the file holds a plain
// number that names an engine started before the file was written; the file is deleted in every
// case), then every engine whose command line names the engines' folder. The script never
// contains anything read from a file.
std::wstring_view EngineCleanUpScript();

// The PowerShell the clean-up starts: %SystemRoot%\System32\WindowsPowerShell\v1.0\powershell.exe,
// never one found through the search path. Development builds take powershell.exe from the folder
// ZELMO_SYSTEM_PROGRAMS_DIR names instead, when it is set. Empty when the system folder cannot be
// read.
std::wstring PowerShellPath();

// Runs the script hidden and waits for it for at most 10 s; a failure to start it or a time-out
// is ignored (a script still running is left to finish alone).
void CleanUpEngineProcesses();
