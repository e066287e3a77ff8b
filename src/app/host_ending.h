#pragma once

// What the app does when its host has begun to end the program (bridge/host_lifecycle_channel.h).
namespace HostEnding {

// Disposes every connection controller of the process: their engines are ended without a
// disconnect, and nothing they would do on the engines' end (a drop, the kill switch) happens.
// A disposed controller never connects again.
void stopTunnelWork();

} // namespace HostEnding
