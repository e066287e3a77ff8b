#pragma once

#include <windows.h>

#include <string>

// The notification-area icon of the main window. Its state is process-wide: one icon, and a
// balloon that appears at most once per run.

// Adds the icon unless it is already there.
void AddTrayIcon(HWND window, HINSTANCE instance);

// The system lost every icon (Explorer restarted): adds it again.
void ReAddTrayIcon(HWND window, HINSTANCE instance);

// Tells the user, the first time the window is closed, that the program keeps running.
void ShowTrayBalloonOnce();

// A balloon with the given texts; false when there is no icon to show it from.
bool ShowTrayNotification(const std::wstring &title, const std::wstring &text);

void RemoveTrayIcon();

// The icon's context menu ("Open Zelmo VPN", "Quit") at the pointer; its command goes to the window.
void ShowTrayMenu(HWND window);

// Shows and focuses the window, restoring it when minimised.
void BringWindowToFront(HWND window);
