#include "core/common/ip_address_text.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace IpAddressText {

std::optional<QString> ipv4(const QString &text) {
    // QHostAddress alone also takes short forms ("1.2.3") and blanks around the address.
    static const QRegularExpression dotted(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([0-9]{1,3}(\.[0-9]{1,3}){3})")));
    if (!dotted.match(text).hasMatch())
        return std::nullopt;
    const QHostAddress address(text);
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    return address.toString();
}

std::optional<QString> ipv4OrIpv6(const QString &text) {
    if (text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char(':')))
        return ipv4(text);
    // Hexadecimal digits, colons and an IPv4 tail; no zone, no blanks, no other character.
    static const QRegularExpression ipv6Characters(
        QRegularExpression::anchoredPattern(QStringLiteral(R"([0-9A-Fa-f:.]{2,45})")));
    if (!ipv6Characters.match(text).hasMatch())
        return std::nullopt;
    const QHostAddress address(text);
    if (address.protocol() != QAbstractSocket::IPv6Protocol || !address.scopeId().isEmpty())
        return std::nullopt;
    return address.toString();
}

} // namespace IpAddressText
