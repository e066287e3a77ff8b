#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// What the host's clean-up of leftover engines may end. The process-id files and the process
// table are outside input: a file's text is a process id only when it is a plain number, and
// only an engine's process is ever ended.
namespace engine_cleanup_rules {

// In the engines' temporary folder "zelmovpn" (under TEMP, else the system's temporary folder).
inline constexpr char kEngineTempFolderName[] = "zelmovpn";
inline constexpr std::array<std::string_view, 3> kPidFileNames = {"xray.pid", "singbox.pid", "ping.pid"};

// The process id that a process-id file's text names: the text, trimmed, must be 1 to 10
// decimal digits; none for anything else (a sign, a second word, a command).
std::optional<std::int64_t> processIdFromText(std::string_view text);

// "xray.exe" or "sing-box.exe", in any case.
bool isEngineImageName(std::string_view imageName);

// Whether an engine's command line names the engines' folder ("zelmovpn") or the earlier
// product's name ("korvane"), in any case.
bool namesEngineFolder(std::string_view commandLine);

} // namespace engine_cleanup_rules
