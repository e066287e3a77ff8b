/*
 * Builds the message for a failed listen, replacing Qt's wording for the two common causes and
 * keeping the given detail for the others.
 */
#include "listen_error.h"

QString listenError(const QString &network, const QHostAddress &address, quint16 port,
                    QAbstractSocket::SocketError error, const QString &detail) {
    QString reason = detail;
    if (error == QAbstractSocket::AddressInUseError)
        reason = QStringLiteral("bind: address already in use");
    else if (error == QAbstractSocket::SocketAccessError)
        reason = QStringLiteral("bind: permission denied");
    // Brackets keep the address apart from the port: ::1 and 2081 become [::1]:2081.
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("listen %1 %2:%3: %4").arg(network, host).arg(port).arg(reason);
}
