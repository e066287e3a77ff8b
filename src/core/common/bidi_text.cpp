#include "core/common/bidi_text.h"

namespace BidiText {

namespace {

bool isDirectionControl(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString isolated(const QString &outside) {
    QString text;
    text.reserve(outside.size() + 2);
    text += QChar(0x2068);
    for (const QChar c : outside)
        if (!isDirectionControl(c))
            text += c;
    text += QChar(0x2069);
    return text;
}

} // namespace BidiText
