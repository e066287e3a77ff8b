/*
 * Builds the JSON document Xray is started with. buildProxyCore assembles it from the SOCKS
 * inbound, the VLESS outbound made by _vlessOutbound and the routing rules that join them;
 * streamSettings supplies the transport and encryption part of the outbound. The parts refer to
 * each other only by tag, so a tag changed in one place must change wherever it is named.
 */
#include "core/vpn/xray_config_builder.h"

using json::toStd;

namespace {

// Security is compared in lower case, so "TLS" and "tls" give the same result, and a value other
// than tls or reality is written as "none". Optional fields are left out when empty, which leaves
// the choice to the engine's defaults.
Json streamSettings(const VlessConfig &config) {
    const QString security = config.security.toLower();
    const QString &network = config.network;

    Json stream = Json::object();
    // Xray's newer name for the plain TCP transport is "raw"; other network names pass through
    // unchanged.
    stream["network"] = network == QStringLiteral("tcp") ? std::string("raw") : toStd(network);
    const bool tls = security == QStringLiteral("tls");
    const bool reality = security == QStringLiteral("reality");
    stream["security"] = tls || reality ? toStd(security) : std::string("none");

    if (tls) {
        Json settings = Json::object();
        if (!config.sni.isEmpty())
            settings["serverName"] = toStd(config.sni);
        if (!config.fingerprint.isEmpty())
            settings["fingerprint"] = toStd(config.fingerprint);
        if (!config.alpn.isEmpty())
            settings["alpn"] = json::stringArray(config.alpn);
        stream["tlsSettings"] = std::move(settings);
    }
    if (reality) {
        Json settings = Json::object();
        settings["show"] = false;
        if (!config.sni.isEmpty())
            settings["serverName"] = toStd(config.sni);
        if (!config.fingerprint.isEmpty())
            settings["fingerprint"] = toStd(config.fingerprint);
        // The key and the short id are written even when empty, unlike the optional fields around
        // them.
        settings["publicKey"] = toStd(config.publicKey);
        settings["shortId"] = toStd(config.shortId);
        if (!config.spiderX.isEmpty())
            settings["spiderX"] = toStd(config.spiderX);
        stream["realitySettings"] = std::move(settings);
    }

    // Only these three transports get a settings object; with "tcp", for example, the stream
    // carries just its network and security.
    if (network == QStringLiteral("ws")) {
        Json settings = Json::object();
        if (!config.path.isEmpty())
            settings["path"] = toStd(config.path);
        // WebSocket takes the host as a request header, while httpupgrade below has a field of its
        // own for it.
        if (!config.host.isEmpty())
            settings["headers"] = Json{{"Host", toStd(config.host)}};
        stream["wsSettings"] = std::move(settings);
    } else if (network == QStringLiteral("grpc")) {
        Json settings = Json::object();
        if (!config.serviceName.isEmpty())
            settings["serviceName"] = toStd(config.serviceName);
        stream["grpcSettings"] = std::move(settings);
    } else if (network == QStringLiteral("httpupgrade")) {
        Json settings = Json::object();
        if (!config.path.isEmpty())
            settings["path"] = toStd(config.path);
        if (!config.host.isEmpty())
            settings["host"] = toStd(config.host);
        stream["httpupgradeSettings"] = std::move(settings);
    }
    return stream;
}

// Matches by the inbound a connection arrived on, whatever its destination.
Json fieldRule(const char *inboundTag, const char *outboundTag) {
    Json rule = Json::object();
    rule["type"] = "field";
    rule["inboundTag"] = Json::array({inboundTag});
    rule["outboundTag"] = outboundTag;
    return rule;
}

} // namespace

// XrayPingConfigBuilder calls this too, from several threads at once for long endpoint lists and
// with the endpoint's key as the tag, so it must only read its arguments and keep no shared state.
Json XrayConfigBuilder::_vlessOutbound(const VlessConfig &config,
                                       const std::optional<QString> &resolvedServerIp, const QString &tag) {
    Json user = Json::object();
    user["id"] = toStd(config.id);
    user["encryption"] = "none";
    if (!config.flow.isEmpty())
        user["flow"] = toStd(config.flow);

    // An empty resolved address would leave the engine nothing to dial; the link's host is used.
    const bool resolved = resolvedServerIp && !resolvedServerIp->isEmpty();
    Json server = Json::object();
    server["address"] = toStd(resolved ? *resolvedServerIp : config.address);
    server["port"] = config.port;
    server["users"] = Json::array({std::move(user)});

    Json outbound = Json::object();
    outbound["tag"] = toStd(tag);
    outbound["protocol"] = "vless";
    outbound["settings"] = Json{{"vnext", Json::array({std::move(server)})}};
    outbound["streamSettings"] = streamSettings(config);
    return outbound;
}

QString XrayConfigBuilder::buildProxyCore(const VlessConfig &config,
                                          const std::optional<QString> &resolvedServerIp,
                                          std::optional<int> statsPort) {
    Json doc = Json::object();
    doc["log"] = Json{{"loglevel", "warning"}, {"error", "xray.log"}};
    // The statistics need five pieces: these three members, the extra inbound and its rule. All
    // depend on statsPort, so without a port none of them is written.
    if (statsPort) {
        doc["stats"] = Json::object();
        doc["api"] = Json{{"tag", "stats-api"}, {"services", Json::array({"StatsService"})}};
        doc["policy"] =
            Json{{"system", Json{{"statsOutboundUplink", true}, {"statsOutboundDownlink", true}}}};
    }

    Json socks = Json::object();
    socks["tag"] = "upstream-in";
    socks["listen"] = "127.0.0.1";
    socks["port"] = 2081;
    socks["protocol"] = "socks";
    socks["settings"] = Json{{"auth", "noauth"}, {"udp", true}};
    Json inbounds = Json::array({std::move(socks)});
    if (statsPort) {
        // The inbound shares its tag with the "api" member. Xray treats the API's tag as an
        // outbound, so the rule from "stats-api" to "stats-api" hands these connections to the
        // statistics service, and no entry in "outbounds" is needed.
        Json api = Json::object();
        api["tag"] = "stats-api";
        api["listen"] = "127.0.0.1";
        api["port"] = *statsPort;
        api["protocol"] = "dokodemo-door";
        api["settings"] = Json{{"address", "127.0.0.1"}};
        inbounds.push_back(std::move(api));
    }
    doc["inbounds"] = std::move(inbounds);

    Json direct = Json::object();
    direct["tag"] = "direct";
    direct["protocol"] = "freedom";
    // Xray sends traffic that matches no rule to the first outbound, so the VLESS one has to stay
    // ahead of "direct".
    doc["outbounds"] = Json::array({_vlessOutbound(config, resolvedServerIp), std::move(direct)});

    Json rules = Json::array();
    if (statsPort)
        rules.push_back(fieldRule("stats-api", "stats-api"));
    // "proxy" is the default tag of _vlessOutbound, which the call above relies on.
    rules.push_back(fieldRule("upstream-in", "proxy"));
    Json routing = Json::object();
    // This strategy looks up a domain's address only after no rule has matched; here each inbound
    // has its own rule, so the tag settles the route first.
    routing["domainStrategy"] = "IPIfNonMatch";
    routing["rules"] = std::move(rules);
    doc["routing"] = std::move(routing);
    return json::pretty(doc);
}
