#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Windows PowerShell writes piped output in the console's output code page, not in UTF-8, so an
// application name or path outside ASCII arrives in that code page.
namespace ConsoleText {

inline constexpr unsigned kUtf8CodePage = 65001;
inline constexpr unsigned kLatin1CodePage = 28591;

// On Windows the console's output code page, or the OEM code page when this process has no
// console (a console program it starts gets one with that page); elsewhere none: UTF-8.
std::optional<unsigned> outputCodePage();

// The bytes as text in the code page; none, UTF-8 and Latin-1 are read the same way everywhere,
// any other code page only on Windows (elsewhere it is read as UTF-8).
QString decode(const QByteArray &bytes, std::optional<unsigned> codePage = outputCodePage());

} // namespace ConsoleText
