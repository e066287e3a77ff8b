#pragma once

#include <string>

// Records what the host asks of the notification area: replaces Shell_NotifyIconW in the host
// executable's import table with a recorder that appends one JSON line per call to the file
// and then makes the real call. Calls made before this runs are not seen.
bool RecordTrayCalls(const std::string &logPath);
