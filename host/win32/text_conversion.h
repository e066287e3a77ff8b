#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-16 text as UTF-8. None gives the empty text; so does text that is not valid UTF-16 (an
// unpaired surrogate) or that converts to nothing. At most 32,767 units are read.
std::string WideToUtf8(const wchar_t *text);

// UTF-8 text as UTF-16; none when the text is not valid UTF-8.
std::optional<std::wstring> Utf8ToWide(std::string_view text);

// Whether the bytes are valid UTF-8 (the empty text is). Makes no copy of them, so it suits
// secrets.
bool IsUtf8(std::string_view text);
