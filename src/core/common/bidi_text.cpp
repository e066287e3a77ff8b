/*
 * Cleans outside text for display: direction controls are dropped and each run of control
 * characters becomes one space. isolated() and paragraphs() also wrap each line in a first-strong
 * isolate, U+2068 to U+2069, so its direction cannot reorder the text around it. paragraphs()
 * alone keeps line breaks, written as "\n".
 */
#include "core/common/bidi_text.h"

namespace BidiText {

namespace {

bool isDirectionControl(char16_t u) {
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// The mandatory line breaks: LF, VT, FF, CR, NEL and the two Unicode separators.
bool isLineBreak(char16_t u) {
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool isControl(char16_t u) {
    return u < 0x0020 || (u >= 0x007F && u <= 0x009F);
}

// One paragraph's characters from..to, cleaned (and isolated), added to `out`.
void appendLine(QString &out, const QString &outside, qsizetype from, qsizetype to, bool isolate = true) {
    const qsizetype start = out.size();
    if (isolate)
        out += QChar(0x2068);
    bool inBlank = false;
    bool any = false;
    for (qsizetype i = from; i < to; ++i) {
        const char16_t u = outside.at(i).unicode();
        // Skipped without ending a run of blanks: "a", tab, U+202E, tab, "b" gives "a b" with one
        // space.
        if (isDirectionControl(u))
            continue;
        if (isControl(u) || u == 0x2028 || u == 0x2029) {
            if (!inBlank)
                out += QLatin1Char(' ');
            inBlank = true;
        } else {
            out += QChar(u);
            inBlank = false;
        }
        any = true;
    }
    // An empty line, or one of direction controls alone, leaves nothing behind, not even the
    // opening mark.
    if (!any) {
        out.truncate(start);
        return;
    }
    if (isolate)
        out += QChar(0x2069);
}

} // namespace

QString isolated(const QString &outside) {
    QString text;
    text.reserve(outside.size() + 2);
    appendLine(text, outside, 0, outside.size());
    return text;
}

QString oneLine(const QString &outside) {
    QString text;
    text.reserve(outside.size());
    appendLine(text, outside, 0, outside.size(), false);
    return text;
}

QString paragraphs(const QString &outside) {
    QString text;
    text.reserve(outside.size() + 2);
    qsizetype from = 0;
    // Runs one step past the end so that the last line, which has no break after it, is added too.
    for (qsizetype i = 0; i <= outside.size(); ++i) {
        if (i < outside.size() && !isLineBreak(outside.at(i).unicode()))
            continue;
        appendLine(text, outside, from, i);
        if (i == outside.size())
            break;
        // CR LF is one break: in "a\r\nb" the LF at 2 is skipped and the next line starts at 3.
        if (outside.at(i) == QLatin1Char('\r') && i + 1 < outside.size() &&
            outside.at(i + 1) == QLatin1Char('\n'))
            ++i;
        text += QLatin1Char('\n');
        from = i + 1;
    }
    return text;
}

} // namespace BidiText
