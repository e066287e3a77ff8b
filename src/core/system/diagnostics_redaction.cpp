#include "core/system/diagnostics_redaction.h"

#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QRegularExpressionMatchIterator>

#include <array>
#include <functional>

namespace {

// What a match becomes. Built from the match rather than a replacement template, so that a
// backslash in the mask ("C:\Users\[USER]") is never read as a back-reference.
using Mask = std::function<QString(const QRegularExpressionMatch &)>;

struct Rule {
    QRegularExpression pattern;
    Mask mask;
};

Mask fixed(const QString &text) {
    return [text](const QRegularExpressionMatch &) { return text; };
}

Mask keepFirstGroup() {
    return
        [](const QRegularExpressionMatch &match) { return match.captured(1) + QStringLiteral("[REDACTED]"); };
}

// A password may hold any character, so its value goes to the end of its quoted string (a JSON
// escape included), or unquoted to the end of the line or the next "&name=" of a form body.
// Keeps the key and the quotes around the mask.
Mask passwordMask() {
    return [](const QRegularExpressionMatch &match) {
        for (const int group : {2, 4}) {
            if (match.capturedStart(group) >= 0)
                return match.captured(1) + match.captured(group) + QStringLiteral("[REDACTED]") +
                       match.captured(group + 1);
        }
        return match.captured(1) + QStringLiteral("[REDACTED]");
    };
}

const std::array<Rule, 8> &rules() {
    constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;
    // Compiled once; matching a const expression is safe from any thread.
    static const std::array<Rule, 8> all = {{
        {QRegularExpression(QStringLiteral(R"(vless://[^\s"']+)"), caseless),
         fixed(QStringLiteral("vless://[REDACTED]"))},
        {QRegularExpression(QStringLiteral(R"(Bearer\s+[A-Za-z0-9._~-]+)"), caseless),
         fixed(QStringLiteral("Bearer [REDACTED]"))},
        {QRegularExpression(QStringLiteral(R"(\beyJ[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\b)")),
         fixed(QStringLiteral("[JWT_REDACTED]"))},
        {QRegularExpression(QStringLiteral(R"((["']?password["']?\s*[:=]\s*)(?:(")(?:[^"\\\r\n]|\\.)*(")?|)"
                                           R"((')[^'\r\n]*(')?|[^\s"'][^\r\n]*?(?=&[^\s&=]+=|[\r\n]|$)))"),
                            caseless),
         passwordMask()},
        {QRegularExpression(
             QStringLiteral(
                 R"((["']?(?:accessToken|refreshToken|token|subId|uuid)["']?\s*[:=]\s*["']?)([^\s,"'}]+))"),
             caseless),
         keepFirstGroup()},
        {QRegularExpression(QStringLiteral(R"((/sub/)[A-Za-z0-9_-]+)"), caseless), keepFirstGroup()},
        {QRegularExpression(QStringLiteral(R"(\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}\b)"), caseless),
         fixed(QStringLiteral("[EMAIL_REDACTED]"))},
        {QRegularExpression(QStringLiteral(R"(C:\\Users\\[^\\\s]+)"), caseless),
         fixed(QStringLiteral(R"(C:\Users\[USER])"))},
    }};
    return all;
}

QString apply(const Rule &rule, const QString &text) {
    QRegularExpressionMatchIterator matches = rule.pattern.globalMatch(text);
    if (!matches.hasNext())
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += rule.mask(match);
        copied = match.capturedEnd();
    }
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

QString redactDiagnostics(const QString &text) {
    QString result = text;
    for (const Rule &rule : rules())
        result = apply(rule, result);
    return result;
}
