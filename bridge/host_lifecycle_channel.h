#pragma once

namespace bridge {

// What the host tells the app about the end of the program, on kHostLifecycleChannel. The app
// offers this channel; the host calls it and ignores the outcome (also "no handler registered":
// a host may run an app that does not listen).
//
// "ending"  no argument, success none. The host has begun to end the program (the notification
//           area's Quit, a termination signal). Right after the call it ends every engine
//           process and removes its channels; events the toolkit has already posted may still
//           be delivered before the process ends. Before it answers, the app stops all it does
//           with the tunnel: it ends the engines it started itself, without a disconnect, and
//           from then on nothing of it acts on the tunnel (no kill-switch reaction to the
//           engines' end, no connect). A kill switch already engaged stays as it is; the app's
//           next start restores it.
inline constexpr char kHostLifecycleChannel[] = "zelmo/host_lifecycle";
inline constexpr char kHostEndingMethod[] = "ending";

} // namespace bridge
