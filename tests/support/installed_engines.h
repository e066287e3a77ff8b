#pragma once

#include <QString>

// The stand-in engines put where a finished installation leaves the real ones: "xray.exe" with
// "wintun.dll" and "xray.sha256" in the Xray engine folder, "sing-box.exe" with "sing-box.sha256"
// in the sing-box folder, both under this test process's LOCALAPPDATA. Engine preparation then
// finds them verified and downloads nothing.
namespace installed_engines {

// Fails the current test (and returns false) when a file cannot be copied or written.
bool install();

// The installed engine files.
QString xrayPath();
QString singboxPath();

} // namespace installed_engines
