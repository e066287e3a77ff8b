#include "core/models/split_tunnel_host.h"

#include <QSet>
#include <QUrl>

namespace {

// The host of a URL exactly as it was written. The URL has already been checked by QUrl, but
// QUrl's own host is rewritten: shorthand and leading-zero IPv4 forms become other addresses
// ("010.1.1.1" turns into 8.1.1.1, "1.2.3" into 1.2.0.3) and international names turn into their
// ASCII form, while a rule must be judged as the user typed it, like the same text without a
// scheme.
QString writtenHost(const QString &url) {
    const qsizetype start = url.indexOf(QLatin1String("://")) + 3;
    qsizetype end = start;
    while (end < url.size() && url[end] != QLatin1Char('/') && url[end] != QLatin1Char('?') &&
           url[end] != QLatin1Char('#'))
        ++end;
    QString authority = url.mid(start, end - start);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    if (authority.startsWith(QLatin1Char('['))) // an IPv6 literal, which no rule accepts
        return authority;
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    return colon >= 0 ? authority.left(colon) : authority;
}

void cutAt(QString &text, QChar mark) {
    const qsizetype at = text.indexOf(mark);
    if (at >= 0)
        text.truncate(at);
}

} // namespace

// Both expressions are anchored with \A and \z: "$" would also match before a final line break,
// and "example.com\n" is not a host.
const QRegularExpression &SplitTunnelHost::_domain() {
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((\*\.)?([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,})")));
    return expression;
}

const QRegularExpression &SplitTunnelHost::_ipv4() {
    static const QRegularExpression expression(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((\d{1,3})\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})(?:/(\d{1,2}))?)")));
    return expression;
}

std::optional<QString> SplitTunnelHost::normalize(const QString &text) {
    QString value = text.trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;

    if (value.startsWith(QLatin1String("http://")) || value.startsWith(QLatin1String("https://"))) {
        if (!QUrl(value, QUrl::StrictMode).isValid())
            return std::nullopt;
        value = writtenHost(value);
    }

    cutAt(value, QLatin1Char('?'));
    cutAt(value, QLatin1Char('#'));

    if (!_ipv4().match(value).hasMatch())
        cutAt(value, QLatin1Char('/'));

    while (value.endsWith(QLatin1Char('.')))
        value.chop(1);
    if (value.isEmpty())
        return std::nullopt;

    const QRegularExpressionMatch ip = _ipv4().match(value);
    if (ip.hasMatch()) {
        for (int octet = 1; octet <= 4; ++octet) {
            if (ip.captured(octet).toInt() > 255)
                return std::nullopt;
        }
        if (!ip.hasCaptured(5))
            return value + QStringLiteral("/32");
        if (ip.captured(5).toInt() > 32)
            return std::nullopt;
        return value;
    }

    if (_domain().match(value).hasMatch())
        return value;
    return std::nullopt;
}

SplitTunnelHostRules SplitTunnelHost::partition(const QStringList &rules) {
    SplitTunnelHostRules result;
    QSet<QString> taken;
    for (const QString &rule : rules) {
        const std::optional<QString> normalized = normalize(rule);
        if (!normalized || taken.contains(*normalized))
            continue;
        taken.insert(*normalized);
        if (_ipv4().match(*normalized).hasMatch()) {
            result.ipCidr.append(
                normalized->contains(QLatin1Char('/')) ? *normalized : *normalized + QStringLiteral("/32"));
        } else if (normalized->startsWith(QLatin1String("*."))) {
            result.domainSuffix.append(normalized->mid(2));
        } else {
            result.domain.append(*normalized);
        }
    }
    return result;
}
