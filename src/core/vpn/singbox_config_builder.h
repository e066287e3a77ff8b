#pragma once

#include "core/common/json.h"
#include "core/models/split_tunnel_config.h"
#include "core/vpn/vless_config.h"

#include <QString>
#include <QStringList>

#include <optional>

// Writes the configuration of the TUN engine (sing-box): it captures the machine's traffic,
// resolves names and sends each connection to the proxy engine's loopback SOCKS port, directly,
// or nowhere, following the split-tunnel settings and the ad-block list. The result depends only
// on the arguments, the service hosts and the fresh secret of the control interface.
class SingboxConfigBuilder {
public:
    SingboxConfigBuilder() = delete;

    // The document with the proxy engine's SOCKS inbound as upstream.
    static QString buildWithXrayUpstream(const VlessConfig &endpoint, const SplitTunnelConfig &splitTunnel,
                                         const QStringList &adBlockDomains,
                                         const std::optional<QString> &resolvedAddress);

    // The document, two spaces per level; upstream is the outbound tagged "proxy".
    static QString build(const VlessConfig &endpoint, const SplitTunnelConfig &splitTunnel,
                         const QStringList &adBlockDomains, const Json &upstream,
                         const std::optional<QString> &resolvedAddress);

    // Sorts one always-direct text into direct CIDRs (dotted IPv4, "/32" added when it has no
    // prefix), direct suffixes ("*.name" gives "name") or direct domains; an empty text is dropped.
    static void addBypass(const QString &text, QStringList &domains, QStringList &suffixes,
                          QStringList &cidrs);
};
