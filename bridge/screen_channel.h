#pragma once

namespace bridge {

// The calls the app makes on kScreenChannel (plugin_channels.h), which the host's display-query
// plugin answers. Everything is in logical pixels (reals), in the desktop's coordinates.
//
// "getPrimaryDisplay"     success: a display map
// "getAllDisplays"        success: list of display maps, in the system's order
// "getCursorScreenPoint"  success: map {"x": real, "y": real}, the mouse pointer
//
// A display map: {"id": text, "name": text, "size": {"width": real, "height": real},
//                 "scaleFactor": real} plus, when the system reports a work area,
//                 "visiblePosition": {"x": real, "y": real} and
//                 "visibleSize": {"width": real, "height": real}.
// A display whose work area is unknown has neither of the two "visible" keys.
// Any other method name gets the not-implemented answer.
inline constexpr char kScreenGetPrimaryDisplayMethod[] = "getPrimaryDisplay";
inline constexpr char kScreenGetAllDisplaysMethod[] = "getAllDisplays";
inline constexpr char kScreenGetCursorScreenPointMethod[] = "getCursorScreenPoint";

inline constexpr char kDisplayIdKey[] = "id";
inline constexpr char kDisplayNameKey[] = "name";
inline constexpr char kDisplaySizeKey[] = "size";
inline constexpr char kDisplayVisiblePositionKey[] = "visiblePosition";
inline constexpr char kDisplayVisibleSizeKey[] = "visibleSize";
inline constexpr char kDisplayScaleFactorKey[] = "scaleFactor";
// Inside "size", "visibleSize" and the pointer's and the position's maps.
inline constexpr char kScreenWidthKey[] = "width";
inline constexpr char kScreenHeightKey[] = "height";
inline constexpr char kScreenXKey[] = "x";
inline constexpr char kScreenYKey[] = "y";

} // namespace bridge
