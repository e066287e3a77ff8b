#pragma once

#include "core/common/json.h"
#include "core/vpn/vless_config.h"

#include <QString>

#include <optional>

// The proxy engine's configuration for one endpoint: a loopback SOCKS inbound on 2081 that sends
// everything to the VLESS outbound, plus the statistics API when a port for it is given. Pure:
// reads no files, settings or clocks.
class XrayConfigBuilder {
public:
    // Two-space indented JSON text.
    static QString buildProxyCore(const VlessConfig &config, const std::optional<QString> &resolvedServerIp,
                                  std::optional<int> statsPort);

    // One outbound object. With resolvedServerIp the engine dials that address while TLS and
    // REALITY still present the link's server name.
    static Json _vlessOutbound(const VlessConfig &config,
                               const std::optional<QString> &resolvedServerIp = std::nullopt,
                               const QString &tag = QStringLiteral("proxy"));
};
