/*
 * Listens on one address and port and starts a ProxySession for each connection, which then works
 * on its own. The constructor only prepares the profile; open() takes the ports, and succeeds only
 * if both TCP and, where enabled, UDP could be bound.
 */
#include "proxy_inbound.h"

#include "listen_error.h"

#include <QNetworkDatagram>

ProxyInbound::ProxyInbound(InboundProfile profile, QHostAddress listen, quint16 port, QObject *parent)
    : QObject(parent), _profile(std::move(profile)), _listen(std::move(listen)), _port(port) {
    // The sessions answer a UDP request with this address and port, so they must match what open()
    // binds.
    _profile.udpAddress = _listen;
    _profile.udpPort = _port;
    connect(&_server, &QTcpServer::newConnection, this, &ProxyInbound::onConnection);
}

bool ProxyInbound::open(QString *error) {
    if (!_server.listen(_listen, _port)) {
        *error =
            listenError(QStringLiteral("tcp"), _listen, _port, _server.serverError(), _server.errorString());
        return false;
    }
    if (_profile.udp) {
        _udp = std::make_unique<QUdpSocket>();
        if (!_udp->bind(_listen, _port)) {
            *error = listenError(QStringLiteral("udp"), _listen, _port, _udp->error(), _udp->errorString());
            // Gives the TCP port back, so a failed open() does not leave half an inbound
            // listening.
            _server.close();
            return false;
        }
        connect(_udp.get(), &QUdpSocket::readyRead, this, &ProxyInbound::onDatagrams);
    }
    return true;
}

void ProxyInbound::onConnection() {
    while (QTcpSocket *client = _server.nextPendingConnection())
        new ProxySession(client, _profile, this);
}

void ProxyInbound::onDatagrams() {
    while (_udp->hasPendingDatagrams()) {
        // Reading is what discards a datagram; left pending, it would keep this loop running.
        _udp->receiveDatagram();
        if (!_udpLogged && _profile.onFailure) {
            _udpLogged = true;
            _profile.onFailure(
                QStringLiteral(
                    "UDP datagrams on inbound %1 are dropped: the stand-in engine carries TCP only")
                    .arg(_profile.tag));
        }
    }
}
