#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Records what the host asks of the notification area, of the Desktop Window Manager and which
// icons it destroys: replaces Shell_NotifyIconW, DwmSetWindowAttribute and DestroyIcon in the
// host executable's import table with recorders that append one JSON line per call to the file ({"function":
// name, ...}) and make the real call (DestroyIcon of the system's shared application icon is recorded and not
// made). Calls made before this runs are not seen. False when an import is not found.
bool RecordSystemCalls(const std::string &logPath);

// From now on every icon the host loads with LoadImageW fails to load, as when its resource is
// missing (recorded in the log of RecordSystemCalls). False when the import is not found.
bool FailIconLoads();

// Appends {"function": "hostEvent", "channel", "method"} to the log of RecordSystemCalls: a call
// the host made on a channel the app offers; with "argument" when the call had a boolean one, and
// "window" when the caller says how the host's window was at that moment.
void RecordHostEvent(const std::string &channel, const std::string &method,
                     std::optional<bool> argument = std::nullopt,
                     const nlohmann::ordered_json &window = nullptr);
