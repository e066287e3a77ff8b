#pragma once

// Hands web addresses to the desktop's default browser (QDesktopServices, which asks the system
// to open the address; no command interpreter is involved). On Windows the desktop's shell is
// asked first, so that the browser does not inherit this program's elevation. Only "http" and
// "https" addresses are opened; anything else gives false.
void installPlatformBrowserOpener();
