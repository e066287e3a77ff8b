#pragma once

namespace bridge {

// The calls the app makes on kWindowManagerChannel (plugin_channels.h), which the host's
// window-management plugin answers for the main window. Sizes and positions are logical pixels
// (reals); the host scales them for the display the window is on.
//
// Without argument, success none:
//   "ensureInitialized"     the plugin is ready; the app calls it before any other method
//   "waitUntilReadyToShow"  answers once the main window exists (it may still be hidden)
//   "unmaximize" "restore" "show" "focus" "minimize"
//   "close"                 a close request; the host turns it into hiding to the tray
//   "startDragging"         moves the window with the pointer while the (already pressed)
//                           primary button stays down; called from a press in a drag area
// Queries, without argument:
//   "isFullScreen" "isMaximized" "isMinimized"   success: boolean
//   "getSize"                                    success: map {"width": real, "height": real}
//   "getPosition"                                success: map {"x": real, "y": real}
// With argument, success none:
//   "setFullScreen" "setSkipTaskbar" "setResizable" "setMaximizable"   boolean
//   "setTitle"                                                        text
//   "setSize"                            map {"width": real, "height": real}
//   "setPosition"                        map {"x": real, "y": real}
//   "setMinimumSize" "setMaximumSize"    map {"width": real, "height": real,
//                                             "devicePixelRatio": real}  (the ratio the app
//                                             measured the sizes with)
//
// An argument of the wrong shape gets the error kWindowInvalidArgumentErrorCode; any other method
// name gets the not-implemented answer. Integers are accepted wherever a real is asked for.
inline constexpr char kWindowEnsureInitializedMethod[] = "ensureInitialized";
inline constexpr char kWindowWaitUntilReadyToShowMethod[] = "waitUntilReadyToShow";
inline constexpr char kWindowIsFullScreenMethod[] = "isFullScreen";
inline constexpr char kWindowSetFullScreenMethod[] = "setFullScreen";
inline constexpr char kWindowIsMaximizedMethod[] = "isMaximized";
inline constexpr char kWindowUnmaximizeMethod[] = "unmaximize";
inline constexpr char kWindowIsMinimizedMethod[] = "isMinimized";
inline constexpr char kWindowRestoreMethod[] = "restore";
inline constexpr char kWindowSetSizeMethod[] = "setSize";
inline constexpr char kWindowGetSizeMethod[] = "getSize";
inline constexpr char kWindowSetPositionMethod[] = "setPosition";
inline constexpr char kWindowGetPositionMethod[] = "getPosition";
inline constexpr char kWindowSetMinimumSizeMethod[] = "setMinimumSize";
inline constexpr char kWindowSetMaximumSizeMethod[] = "setMaximumSize";
inline constexpr char kWindowSetSkipTaskbarMethod[] = "setSkipTaskbar";
inline constexpr char kWindowSetTitleMethod[] = "setTitle";
inline constexpr char kWindowSetResizableMethod[] = "setResizable";
inline constexpr char kWindowSetMaximizableMethod[] = "setMaximizable";
inline constexpr char kWindowShowMethod[] = "show";
inline constexpr char kWindowFocusMethod[] = "focus";
inline constexpr char kWindowMinimizeMethod[] = "minimize";
inline constexpr char kWindowCloseMethod[] = "close";
inline constexpr char kWindowStartDraggingMethod[] = "startDragging";

inline constexpr char kWindowWidthKey[] = "width";
inline constexpr char kWindowHeightKey[] = "height";
inline constexpr char kWindowXKey[] = "x";
inline constexpr char kWindowYKey[] = "y";
inline constexpr char kWindowDevicePixelRatioKey[] = "devicePixelRatio";

inline constexpr char kWindowInvalidArgumentErrorCode[] = "invalid_argument";

// What the host tells the app about the main window's system, on kWindowManagerEventsChannel.
// The app offers this channel; the host calls it and ignores the outcome (also "no handler
// registered": a host may run an app that does not listen).
//
// "systemFontsChanged"  no argument, success none. Fonts were installed or removed on the
//                       system (WM_FONTCHANGE on Windows): the app reloads the system's font
//                       list and lays its text out again.
//
// "visibilityChanged"   argument: boolean, success none. The main window can no longer be seen
//                       (false: hidden to the notification area, or minimised) or can be again
//                       (true), told once per change. A host whose app draws into a native window
//                       of its own tells it, since nothing reaches that window when its parent is
//                       hidden or minimised: the app then hides its root window, and with it stops
//                       everything that only draws, until it is shown again before it is seen.
inline constexpr char kWindowManagerEventsChannel[] = "zelmo/window_manager_events";
inline constexpr char kWindowSystemFontsChangedMethod[] = "systemFontsChanged";
inline constexpr char kWindowVisibilityChangedMethod[] = "visibilityChanged";

} // namespace bridge
