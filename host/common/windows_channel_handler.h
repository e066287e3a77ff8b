#pragma once

#include "host/common/secret_protector.h"

#include "bridge/method_call.h"
#include "bridge/pending_result.h"

// Answers one call on the "zelmo/windows" channel (bridge/windows_channel.h) with the given
// protection, before it returns. It keeps no state of its own.
void handleWindowsChannelCall(SecretProtector &protector, const bridge::MethodCall &call,
                              const bridge::PendingResult &result);
