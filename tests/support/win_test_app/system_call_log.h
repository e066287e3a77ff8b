#pragma once

#include <string>

// Records what the host asks of the notification area and of the Desktop Window Manager:
// replaces Shell_NotifyIconW and DwmSetWindowAttribute in the host executable's import table
// with recorders that append one JSON line per call to the file ({"function": name, ...}) and
// make the real call. Calls made before this runs are not seen. False when either import is
// not found.
bool RecordSystemCalls(const std::string &logPath);
