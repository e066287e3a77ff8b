#pragma once

#include "upstream_connection.h"

// Xray's "freedom" and sing-box's "direct" outbound: the destination itself, no protocol.
class DirectUpstream : public UpstreamConnection {
    Q_OBJECT
public:
    using UpstreamConnection::UpstreamConnection;

protected:
    Destination nextHop(const Destination &target) const override { return target; }
    QByteArray greeting(const Destination &) override { return {}; }
    bool readyAfterGreeting() const override { return true; }
    Handshake consumeIncoming(QByteArray &, QString *) override { return Handshake::done; }
};
