#pragma once

#include <windows.h>

// The fixed names and numbers that the first instance, a second instance and the notification
// area agree on.

// Shared by the class registration, the window creation and a second instance's search.
inline constexpr wchar_t kMainWindowClassName[] = L"ZelmoVPN.MainWindow";
inline constexpr wchar_t kMainWindowTitle[] = L"Zelmo VPN";
inline constexpr wchar_t kSingleInstanceMutexName[] = L"Local\\ZelmoVPN.SingleInstance";
inline constexpr wchar_t kApplicationUserModelId[] = L"ZelmoVPN.Desktop";

// The module's icon group: the window's, the window class's and the notification area's.
inline constexpr int kAppIconResourceId = 101;

inline constexpr UINT kTrayIconMessage = WM_APP + 1;
inline constexpr UINT kActivateInstanceMessage = WM_APP + 2;
inline constexpr UINT kTrayCommandOpen = 1001;
inline constexpr UINT kTrayCommandQuit = 1002;
