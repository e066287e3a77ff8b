#pragma once

#include <windows.h>

// How a Windows host test presses the test app's own caption buttons: sent to the app's canvas,
// the message makes the window-manager call that the real app's button makes, from the app's
// side of the channel.
inline constexpr wchar_t kTestAppCanvasClass[] = L"ZelmoTestApp.Canvas";
inline constexpr UINT kPressCaptionButtonMessage = WM_APP + 41;
inline constexpr WPARAM kCaptionButtonMinimise = 0;
inline constexpr WPARAM kCaptionButtonClose = 1;
