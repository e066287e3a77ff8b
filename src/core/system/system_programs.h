#pragma once

#include <QString>

// The Windows programs the app starts (PowerShell, schtasks, reg.exe, Explorer), each by its full
// path where Windows keeps it. The app runs elevated: a program named without a path is looked up
// in the program's own folder and in the folder it was started in before the system folder, so a
// "powershell.exe" left in either would run with administrator rights.
//
// A development or test build (ZELMO_PRODUCTION not defined) takes the programs from the folder
// named by ZELMO_SYSTEM_PROGRAMS_DIR instead, when it is set: that is how the stand-in commands
// reach the tests and the demo. A production build ignores the variable. On Linux, where none of
// the Windows programs exists and nothing runs elevated, the name is kept as given, to be looked
// up on PATH as every Linux program is (the tests put the stand-ins there; the desktop's own
// xdg-open is found there too).
namespace SystemPrograms {

// The program to start for a system program named as Windows names it ("powershell",
// "powershell.exe", "schtasks", "reg.exe", "explorer"; a plain file name, no folder). In a
// development build with ZELMO_SYSTEM_PROGRAMS_DIR set: that folder joined with the name (".exe"
// added on Windows).
QString path(const QString &name);

// Where Windows keeps the program, given the system folder ("C:\Windows\System32") and the
// Windows folder ("C:\Windows"): PowerShell in WindowsPowerShell\v1.0 under the system folder,
// Explorer in the Windows folder, every other program in the system folder; ".exe" is added to a
// name without it. Backslashes throughout.
QString windowsPath(const QString &name, const QString &systemFolder, const QString &windowsFolder);

} // namespace SystemPrograms
