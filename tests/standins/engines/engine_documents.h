/*
 * Builds the JSON configurations that the engines read and writes them to disk, so that a test
 * decides the ports. The documents chain together: singboxDocument sends tunnel traffic to a SOCKS
 * port, xrayProxyDocument listens there and passes it to the outbound it is given, and a
 * vlessOutbound leads on to the server of vlessServerDocument. Nothing checks that the ends meet,
 * so the caller passes the same port to both sides, and the tags named in rules have to exist in
 * the same document. The builders only return values; write and writeText alone touch files.
 */
#pragma once

// Engine documents shaped like the ones the app writes, with the ports a test chooses.
#include "core/common/json.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <optional>

namespace engine_documents {

// The default on both the client and the server side. A VLESS server accepts only ids it lists, so
// a test that changes one side has to change the other.
inline const char *const kUserId = "b831381d-6324-4d53-ad4f-8cda48b30811";

inline Json freedomOutbound(const std::string &tag) {
    return {{"tag", tag}, {"protocol", "freedom"}};
}

// The address and port are those of the VLESS server. Xray's "raw" is the plain TCP transport that
// the server document calls "tcp", so the two fit together.
inline Json vlessOutbound(const std::string &tag, const std::string &address, quint16 port,
                          const std::string &id = kUserId) {
    return {{"tag", tag},
            {"protocol", "vless"},
            {"settings",
             {{"vnext", Json::array({{{"address", address},
                                      {"port", port},
                                      {"users", Json::array({{{"id", id}, {"encryption", "none"}}})}}})}}},
            {"streamSettings", {{"network", "raw"}, {"security", "none"}}}};
}

// A VLESS server's document (for Debian's v2ray): one inbound on loopback, security none, traffic
// sent on directly.
inline Json vlessServerDocument(quint16 port, const std::string &id = kUserId) {
    // In these braces a list of pairs that start with a string becomes an object, so arrays are
    // spelled out with Json::array. One brace pair fewer around "id" would give an array of two
    // strings instead of a client object.
    return {{"log", {{"loglevel", "warning"}}},
            {"inbounds",
             Json::array({{{"listen", "127.0.0.1"},
                           {"port", port},
                           {"protocol", "vless"},
                           {"settings", {{"clients", Json::array({{{"id", id}}})}, {"decryption", "none"}}},
                           {"streamSettings", {{"network", "tcp"}, {"security", "none"}}}}})},
            {"outbounds", Json::array({{{"protocol", "freedom"}}})}};
}

// The proxy document: a SOCKS inbound "upstream-in", optionally the statistics inbound, the "proxy"
// outbound given and a "direct" freedom outbound.
inline Json xrayProxyDocument(quint16 socksPort, std::optional<quint16> statsPort,
                              const Json &proxyOutbound) {
    Json document;
    // The log name is relative, so the file lands in the engine's working directory.
    document["log"] = {{"loglevel", "warning"}, {"error", "xray.log"}};
    // Statistics need all their parts: the service, the policy that turns on the outbound
    // counters, and further down an inbound and a rule. The tag "stats-api" ties them together: a
    // connection to statsPort enters by that inbound and the rule hands it to the service of the
    // same name.
    if (statsPort) {
        document["stats"] = Json::object();
        document["api"] = {{"tag", "stats-api"}, {"services", Json::array({"StatsService"})}};
        document["policy"] = {{"system", {{"statsOutboundUplink", true}, {"statsOutboundDownlink", true}}}};
    }
    Json inbounds = Json::array();
    inbounds.push_back({{"tag", "upstream-in"},
                        {"listen", "127.0.0.1"},
                        {"port", socksPort},
                        {"protocol", "socks"},
                        {"settings", {{"auth", "noauth"}, {"udp", true}}}});
    if (statsPort)
        inbounds.push_back({{"tag", "stats-api"},
                            {"listen", "127.0.0.1"},
                            {"port", *statsPort},
                            {"protocol", "dokodemo-door"},
                            {"settings", {{"address", "127.0.0.1"}}}});
    document["inbounds"] = inbounds;
    // Xray sends traffic that no rule matches to the first outbound, so the proxy stands before
    // "direct". The rule below finds it by tag, so proxyOutbound must be tagged "proxy".
    document["outbounds"] = Json::array({proxyOutbound, freedomOutbound("direct")});
    Json rules = Json::array();
    if (statsPort)
        rules.push_back(
            {{"type", "field"}, {"inboundTag", Json::array({"stats-api"})}, {"outboundTag", "stats-api"}});
    rules.push_back(
        {{"type", "field"}, {"inboundTag", Json::array({"upstream-in"})}, {"outboundTag", "proxy"}});
    document["routing"] = {{"domainStrategy", "IPIfNonMatch"}, {"rules", rules}};
    return document;
}

// The latency document: one mixed inbound "ping-<key>" per outbound, routed by inbound tag.
inline Json xrayPingDocument(const std::vector<std::pair<std::string, quint16>> &inboundPorts,
                             const std::vector<Json> &outbounds) {
    // The key joins the two lists, not their order. With {"a", 20001}, port 20001 belongs to
    // inbound "ping-a" and its traffic leaves by the outbound tagged "a", which has to be among
    // outbounds. Keys must differ, as they become inbound tags.
    Json document;
    document["log"] = {{"loglevel", "warning"}};
    // Made as arrays from the start: with no ports the document then holds empty lists, where a
    // plain Json would be null.
    Json inbounds = Json::array();
    Json rules = Json::array();
    for (size_t i = 0; i < inboundPorts.size(); ++i) {
        const std::string tag = "ping-" + inboundPorts[i].first;
        inbounds.push_back({{"tag", tag},
                            {"listen", "127.0.0.1"},
                            {"port", inboundPorts[i].second},
                            {"protocol", "mixed"},
                            {"settings", {{"auth", "noauth"}, {"udp", true}}}});
        rules.push_back(
            {{"type", "field"}, {"inboundTag", Json::array({tag})}, {"outboundTag", inboundPorts[i].first}});
    }
    document["inbounds"] = inbounds;
    document["outbounds"] = outbounds;
    document["routing"] = {{"domainStrategy", "AsIs"}, {"rules", rules}};
    return document;
}

// The tunnel document: tun and "health-in" inbounds, the SOCKS upstream "proxy", direct and block.
inline Json singboxDocument(quint16 healthPort, quint16 upstreamPort, std::optional<quint16> controllerPort,
                            const std::string &secret = "00112233445566778899aabbccddeeff") {
    Json document;
    document["log"] = {{"level", "warn"}, {"output", "box.log"}};
    if (controllerPort)
        document["experimental"] = {
            {"clash_api",
             {{"external_controller", "127.0.0.1:" + std::to_string(*controllerPort)}, {"secret", secret}}}};
    document["dns"] = {
        {"servers",
         Json::array(
             {{{"type", "local"}, {"tag", "dns-local"}},
              {{"type", "tcp"}, {"tag", "dns-remote"}, {"server", "127.0.0.53"}, {"detour", "proxy"}}})},
        {"rules", Json::array()},
        {"final", "dns-remote"},
        {"strategy", "ipv4_only"}};
    document["inbounds"] = Json::array(
        {{{"type", "tun"},
          {"tag", "tun-in"},
          {"address", Json::array({"172.19.0.1/30"})},
          {"mtu", 1500},
          {"auto_route", true},
          {"route_address", Json::array({"0.0.0.0/1", "128.0.0.0/1"})},
          {"strict_route", true},
          {"exclude_mptcp", false},
          {"stack", "mixed"},
          {"endpoint_independent_nat", true}},
         {{"type", "mixed"}, {"tag", "health-in"}, {"listen", "127.0.0.1"}, {"listen_port", healthPort}}});
    // upstreamPort is the socksPort of the Xray document.
    document["outbounds"] = Json::array({{{"type", "socks"},
                                          {"tag", "proxy"},
                                          {"server", "127.0.0.1"},
                                          {"server_port", upstreamPort},
                                          {"version", "5"},
                                          {"inet4_bind_address", "127.0.0.1"}},
                                         {{"type", "direct"}, {"tag", "direct"}},
                                         {{"type", "block"}, {"tag", "block"}}});
    document["route"] = {
        {"rules", Json::array({{{"process_name", Json::array({"xray.exe"})}, {"outbound", "direct"}},
                               {{"inbound", Json::array({"health-in"})}, {"outbound", "proxy"}},
                               {{"action", "sniff"}},
                               {{"protocol", "dns"}, {"action", "hijack-dns"}},
                               {{"network", "udp"}, {"port", Json::array({443})}, {"outbound", "block"}},
                               {{"ip_is_private", true}, {"outbound", "direct"}}})},
        {"final", "proxy"},
        {"auto_detect_interface", true},
        {"default_domain_resolver", "dns-local"}};
    return document;
}

// Writes the document (two-space JSON) into folder and returns the file's path.
inline QString write(const QString &folder, const QString &name, const Json &document) {
    // An earlier file of the same name is replaced. The file is closed on return, so an engine
    // started next reads the full text. The path comes back even if the file could not be opened,
    // and the folder is not created here.
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(json::pretty(document).toUtf8());
    return path;
}

// The bytes go to disk as given, with no JSON formatting or check; otherwise it behaves like
// write.
inline QString writeText(const QString &folder, const QString &name, const QByteArray &text) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
    return path;
}

} // namespace engine_documents
