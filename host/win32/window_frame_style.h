#pragma once

#include <windows.h>

// The dark, captionless frame of the main window. Every platform call here is best effort: a
// missing export or attribute leaves that part of the look at the system's default.

// Follows the user's app theme ("AppsUseLightTheme"), then applies the frame style.
void ApplySystemTheme(HWND window);

// Border and caption colours, round corners, no backdrop and no accent; the Desktop Window Manager
// may reset these, so they are applied again whenever the frame might have changed.
void ApplyWindowFrameStyle(HWND window);
