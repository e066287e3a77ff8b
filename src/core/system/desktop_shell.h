#pragma once

#ifdef _WIN32

#include <string>

// Opens a web address, a folder or a program the way the desktop's shell (Explorer) does when the
// signed-in user opens it there: the request is carried out inside Explorer, so what it starts
// (the browser, a folder window) runs as the user and not with this process's elevation. Plain
// Win32 and COM, so that it is tested under Wine without Qt.
namespace DesktopShell {

// Hands the request to the desktop's shell: `file` opened with its default verb, `parameters`
// given to it as its command line. True when the shell took it; false when there is no desktop
// shell to ask (none runs, or it does not answer), and nothing has been started then.
bool open(const std::wstring &file, const std::wstring &parameters);

// A web address, opened in the user's default browser.
bool openAddress(const std::wstring &address);

// A folder window of Explorer's that shows the file selected.
bool revealInExplorer(const std::wstring &path);

// Explorer's own program, under the Windows folder.
std::wstring explorerPath();

} // namespace DesktopShell

#endif
