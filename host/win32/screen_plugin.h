#pragma once

#include "bridge/method_call.h"
#include "bridge/pending_result.h"

// The display query of "zelmo/screen" (bridge/screen_channel.h), in logical pixels.
void HandleScreenCall(const bridge::MethodCall &call, bridge::PendingResult result);
