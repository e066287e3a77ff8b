/*
 * Formats destinations for display and decides which hosts map to a loopback address, working on
 * the text alone without a name lookup.
 */
#include "destination.h"

QString Destination::toString() const {
    // A colon in the host marks an IPv6 literal; brackets keep it apart from the port, as in
    // "[::1]:443".
    if (host.contains(QLatin1Char(':')))
        return QStringLiteral("[%1]:%2").arg(host).arg(port);
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

std::optional<QHostAddress> loopbackAddressOf(const QString &host) {
    const QString name = host.trimmed().toLower();
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return QHostAddress(QHostAddress::LocalHost);
    // Brackets are stripped because setAddress takes the bare literal: "[::1]" becomes "::1".
    QString literal = name;
    if (literal.startsWith(QLatin1Char('[')) && literal.endsWith(QLatin1Char(']')))
        literal = literal.mid(1, literal.size() - 2);
    QHostAddress address;
    if (!address.setAddress(literal))
        return std::nullopt;
    if (!address.isLoopback())
        return std::nullopt;
    return address;
}

QString notOnThisMachine(const QString &host) {
    return QStringLiteral("destination %1 is not on this machine (the stand-in engine carries loopback "
                          "traffic only)")
        .arg(host);
}
