#pragma once

#include "upstream_connection.h"

// A SOCKS5 client without authentication (sing-box's "socks" outbound): method selection, CONNECT,
// then the stream.
class SocksUpstream : public UpstreamConnection {
    Q_OBJECT
public:
    explicit SocksUpstream(Destination server, QObject *parent = nullptr);

protected:
    Destination nextHop(const Destination &) const override { return _server; }
    QByteArray greeting(const Destination &target) override;
    bool readyAfterGreeting() const override { return false; }
    Handshake consumeIncoming(QByteArray &buffer, QString *error) override;

private:
    Destination _server;
    Destination _target;
    bool _methodAccepted = false;
};
