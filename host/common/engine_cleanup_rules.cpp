/*
 * Judges from text alone what the clean-up may end: a strict parse for process ids, an exact match
 * for image names and a looser search of command lines.
 */
#include "host/common/engine_cleanup_rules.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace engine_cleanup_rules {
namespace {

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative values, which a plain char may hold, hence the unsigned
    // char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

std::optional<std::int64_t> processIdFromText(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    // Ten digits reach 9999999999 at most: the sum below cannot overflow 64 bits, but it can
    // exceed a 32-bit process id, so the caller checks the range, and zero too.
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // "42" gives 0 * 10 + 4 = 4, then 4 * 10 + 2 = 42.
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isEngineImageName(std::string_view imageName) {
    const std::string lower = lowerCase(imageName);
    return lower == "xray.exe" || lower == "sing-box.exe";
}

bool namesEngineFolder(std::string_view commandLine) {
    const std::string lower = lowerCase(commandLine);
    return lower.find("zelmovpn") != std::string::npos || lower.find("korvane") != std::string::npos;
}

} // namespace engine_cleanup_rules
