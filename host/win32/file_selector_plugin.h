#pragma once

#include "bridge/method_call.h"
#include "bridge/pending_result.h"

#include <windows.h>

// The file-open dialog of "zelmo/file_selector" (bridge/file_selector_channel.h), modal over
// the owner window.
void HandleFileSelectorCall(HWND owner, const bridge::MethodCall &call, const bridge::PendingResult &result);
