#include "core/vpn/xray_ping_config_builder.h"

#include "core/common/app_error.h"
#include "core/common/json.h"
#include "core/vpn/xray_config_builder.h"

using json::toStd;

QString XrayPingConfigBuilder::build(const PingEndpoints &endpoints, const QHash<QString, int> &ports) {
    Json inbounds = Json::array();
    Json outbounds = Json::array();
    Json rules = Json::array();
    for (const auto &[key, endpoint] : endpoints) {
        const auto port = ports.constFind(key);
        if (port == ports.cend())
            throw AppError(QStringLiteral("No port for the endpoint ") + key);
        const std::string inboundTag = "ping-" + toStd(key);

        Json inbound = Json::object();
        inbound["tag"] = inboundTag;
        inbound["listen"] = "127.0.0.1";
        inbound["port"] = *port;
        inbound["protocol"] = "mixed";
        inbound["settings"] = Json{{"auth", "noauth"}, {"udp", true}};
        inbounds.push_back(std::move(inbound));

        outbounds.push_back(XrayConfigBuilder::_vlessOutbound(endpoint, std::nullopt, key));

        Json rule = Json::object();
        rule["type"] = "field";
        rule["inboundTag"] = Json::array({inboundTag});
        rule["outboundTag"] = toStd(key);
        rules.push_back(std::move(rule));
    }

    Json doc = Json::object();
    doc["log"] = Json{{"loglevel", "warning"}};
    doc["inbounds"] = std::move(inbounds);
    doc["outbounds"] = std::move(outbounds);
    Json routing = Json::object();
    routing["domainStrategy"] = "AsIs";
    routing["rules"] = std::move(rules);
    doc["routing"] = std::move(routing);
    return json::pretty(doc);
}
