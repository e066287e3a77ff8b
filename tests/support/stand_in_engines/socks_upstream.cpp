/*
 * Speaks the client side of SOCKS5 in two round trips over the socket that UpstreamConnection
 * owns. The greeting offers a method, and consumeIncoming() then sends the CONNECT request once
 * the server accepts and strips the reply, so that payload is all that remains. Both steps can run
 * within one call or be spread over several, since _methodAccepted remembers how far the exchange
 * got.
 */
#include "socks_upstream.h"

#include "socks_address.h"

SocksUpstream::SocksUpstream(Destination server, QObject *parent)
    : UpstreamConnection(parent), _server(std::move(server)) {}

QByteArray SocksUpstream::greeting(const Destination &target) {
    // Kept because CONNECT goes out later, from consumeIncoming(), which isn't given the target.
    _target = target;
    // Version 5, one method offered, method 0 (no authentication).
    return QByteArray("\x05\x01\x00", 3);
}

UpstreamConnection::Handshake SocksUpstream::consumeIncoming(QByteArray &buffer, QString *error) {
    if (!_methodAccepted) {
        if (buffer.size() < 2)
            return Handshake::needMore;
        if (buffer.at(0) != 5 || buffer.at(1) != 0) {
            *error = QStringLiteral("SOCKS server %1 refused the no-authentication method")
                         .arg(_server.toString());
            return Handshake::failed;
        }
        buffer.remove(0, 2);
        // Set before any later needMore, so a reply that arrives in pieces doesn't send CONNECT
        // twice.
        _methodAccepted = true;
        // Version 5, command 1 (CONNECT), a reserved zero, then the encoded target.
        sendProtocolBytes(QByteArray("\x05\x01\x00", 3) + socks_address::encode(_target));
    }
    if (buffer.size() < 4)
        return Handshake::needMore;
    if (buffer.at(0) != 5) {
        *error = QStringLiteral("SOCKS server %1 answered with version %2")
                     .arg(_server.toString())
                     .arg(quint8(buffer.at(0)));
        return Handshake::failed;
    }
    if (buffer.at(1) != 0) {
        *error = QStringLiteral("SOCKS server %1 refused %2 (reply %3)")
                     .arg(_server.toString(), _target.toString())
                     .arg(quint8(buffer.at(1)));
        return Handshake::failed;
    }
    Destination bound;
    // The bound address starts at offset 3, after version, reply code and reserved byte. Nothing
    // has been removed yet, so an incomplete address is simply decoded again on the next call.
    const int used = socks_address::decode(buffer, 3, &bound);
    if (used == 0)
        return Handshake::needMore;
    if (used < 0) {
        *error = QStringLiteral("SOCKS server %1 sent a malformed reply").arg(_server.toString());
        return Handshake::failed;
    }
    // For an IPv4 reply, used is 7 (type, 4 address bytes, 2 port bytes), so 10 bytes go and the
    // rest is payload.
    buffer.remove(0, 3 + used);
    return Handshake::done;
}
