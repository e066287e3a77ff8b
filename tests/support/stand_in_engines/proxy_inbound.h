#pragma once

#include "proxy_session.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QUdpSocket>

#include <memory>

// A listening SOCKS5 / HTTP / mixed inbound. With UDP on, it also holds the UDP port of the same
// number that UDP ASSOCIATE names; datagrams that arrive there are dropped (the stand-in carries
// TCP only), and the first one of each inbound is logged.
class ProxyInbound : public QObject {
    Q_OBJECT
public:
    ProxyInbound(InboundProfile profile, QHostAddress listen, quint16 port, QObject *parent = nullptr);

    bool open(QString *error);

private:
    void onConnection();
    void onDatagrams();

    InboundProfile _profile;
    QHostAddress _listen;
    quint16 _port;
    QTcpServer _server;
    std::unique_ptr<QUdpSocket> _udp;
    bool _udpLogged = false;
};
