#pragma once

#include "upstream_connection.h"

// The VLESS client over plain TCP (security "none"): a request header that names the destination,
// then the stream; the server's response header (version, add-ons) is stripped from the downlink.
class VlessUpstream : public UpstreamConnection {
    Q_OBJECT
public:
    VlessUpstream(Destination server, QByteArray userId, QObject *parent = nullptr);

    // The request header for target (version 0, user id, no add-ons, command TCP, port, address).
    static QByteArray requestHeader(const QByteArray &userId, const Destination &target);

protected:
    Destination nextHop(const Destination &) const override { return _server; }
    QByteArray greeting(const Destination &target) override { return requestHeader(_userId, target); }
    bool readyAfterGreeting() const override { return true; }
    Handshake consumeIncoming(QByteArray &buffer, QString *error) override;

private:
    Destination _server;
    QByteArray _userId;
};
