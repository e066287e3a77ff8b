#pragma once

#include "bridge/messenger.h"

// "zelmo/screen" (bridge/screen_channel.h): Qt's screens in logical pixels; a screen's available
// geometry is its visible area.
void handleScreenCall(const bridge::MethodCall &call, const bridge::PendingResult &result);
