#pragma once

#include "core/vpn/vless_config.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// Endpoints to measure, each under a key the caller chooses, in the caller's order.
using PingEndpoints = QList<QPair<QString, VlessConfig>>;

// The latency engine's configuration: for each endpoint a loopback mixed inbound "ping-<key>" on
// its own port, routed to that endpoint's VLESS outbound (tagged with the key) and nowhere else.
// There is no direct or blocking outbound, no statistics and no control interface. Pure.
class XrayPingConfigBuilder {
public:
    XrayPingConfigBuilder() = delete;

    // Two-space indented JSON text. Every key needs a port; a missing one fails with AppError.
    static QString build(const PingEndpoints &endpoints, const QHash<QString, int> &ports);
    // The same text as UTF-8, as it is written to the file: thousands of endpoints make megabytes
    // of text, not worth converting to UTF-16 and back.
    static QByteArray buildUtf8(const PingEndpoints &endpoints, const QHash<QString, int> &ports);
};
