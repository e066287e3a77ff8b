/*
 * Converts between UTF-16 and UTF-8 with the Windows functions, refusing malformed text instead of
 * putting replacement characters in. Both conversions call the system twice, first for the size
 * and then to fill a string of that size; IsUtf8 needs only the first call.
 */
#include "text_conversion.h"

#include <windows.h>

#include <climits>
#include <wchar.h>

namespace {

// The longest text the system's own string functions accept.
constexpr std::size_t kMaximumUnits = 32767;

} // namespace

std::string WideToUtf8(const wchar_t *text) {
    if (text == nullptr)
        return {};
    // The explicit length leaves the terminator out, so the result does not end in an extra zero.
    const int length = static_cast<int>(wcsnlen(text, kMaximumUnits));
    if (length == 0)
        return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string converted(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, converted.data(), size, nullptr,
                            nullptr) != size)
        return {};
    return converted;
}

std::optional<std::wstring> Utf8ToWide(std::string_view text) {
    // The system call fails for a length of zero, which would make empty text look invalid.
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring converted(static_cast<std::size_t>(size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, converted.data(), size) !=
        size)
        return std::nullopt;
    return converted;
}

bool IsUtf8(std::string_view text) {
    if (text.empty())
        return true;
    // The system call takes an int length; longer text cannot be passed and counts as not valid.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                               nullptr, 0) > 0;
}
