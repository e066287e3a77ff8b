/*
 * Finds the code page that piped console output is in and turns such bytes into text, falling back
 * to UTF-8 when Windows cannot convert them.
 */
#include "core/system/console_text.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace ConsoleText {

std::optional<unsigned> outputCodePage() {
#ifdef Q_OS_WIN
    const UINT console = GetConsoleOutputCP();
    return console != 0 ? console : GetOEMCP();
#else
    return std::nullopt;
#endif
}

QString decode(const QByteArray &bytes, std::optional<unsigned> codePage) {
    if (!codePage || *codePage == kUtf8CodePage)
        return QString::fromUtf8(bytes);
    if (*codePage == kLatin1CodePage)
        return QString::fromLatin1(bytes);
#ifdef Q_OS_WIN
    if (bytes.isEmpty())
        return {};
    // With no target buffer this call only measures: it returns the UTF-16 units needed, which
    // size the string the second call fills.
    const int size = MultiByteToWideChar(*codePage, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    if (size > 0) {
        QString text(size, Qt::Uninitialized);
        MultiByteToWideChar(*codePage, 0, bytes.constData(), int(bytes.size()),
                            reinterpret_cast<wchar_t *>(text.data()), size);
        return text;
    }
#endif
    return QString::fromUtf8(bytes);
}

} // namespace ConsoleText
