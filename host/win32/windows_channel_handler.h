#pragma once

#include "bridge/method_call.h"
#include "bridge/pending_result.h"

// Answers the calls of the "zelmo/windows" channel (bridge/windows_channel.h) with the system's
// data protection for the current user; every call is answered before this returns.
void HandleWindowsChannelCall(const bridge::MethodCall &call, bridge::PendingResult result);
