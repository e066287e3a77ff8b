#pragma once

namespace bridge {

// What the app's view tells the host, on kViewChannel. This is the embedding's own channel, not
// a plugin: the host offers it from the moment it starts the app.
//
// "firstFrame"  no argument, success none. The app has laid out and drawn its first frame into
//               the host's view (app_entry.h). The host shows the main window then and not
//               before, so a window never appears empty. Later calls are answered and ignored.
inline constexpr char kViewChannel[] = "zelmo/view";
inline constexpr char kViewFirstFrameMethod[] = "firstFrame";

} // namespace bridge
