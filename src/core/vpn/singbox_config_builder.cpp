/*
 * Builds the sing-box configuration as JSON text. Hosts are first sorted into exact names,
 * suffixes and address ranges; these lists then feed both the route rules and the DNS rules, so
 * that a name is resolved on the side its traffic takes. sing-box lets the first matching rule
 * decide, so the order in which rules are appended is the policy itself. The sections refer to
 * each other by tags such as "proxy", "direct" and "dns-remote", which must stay the same
 * everywhere.
 */
#include "core/vpn/singbox_config_builder.h"

#include "core/api/service_hosts.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include <array>

namespace {

// Anchored with \A and \z: "$" would also match before a final line break.
const QRegularExpression &cidrPattern() {
    static const QRegularExpression expression(
        QRegularExpression::anchoredPattern(QStringLiteral(R"(\d{1,3}(\.\d{1,3}){3}(/\d{1,2})?)")));
    return expression;
}

// 128 bits from the system's secure source; nothing in the client uses the control interface, so
// nobody else on the machine should be able to either.
QString freshSecret() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()),
                           static_cast<qsizetype>(words.size() * sizeof(quint32)));
    // Four 32-bit words are 16 bytes, which makes 32 hexadecimal digits.
    return QString::fromLatin1(bytes.toHex());
}

// For example, "domain", {"a.example"}, "outbound" and "direct" give {"domain": ["a.example"],
// "outbound": "direct"}.
Json rule(const char *key, const QStringList &values, const char *target, const char *targetValue) {
    Json object;
    object[key] = json::stringArray(values);
    object[target] = targetValue;
    return object;
}

// Blank entries would become an empty suffix, which matches every name and blocks everything.
QStringList nonBlank(const QStringList &entries) {
    QStringList kept;
    for (const QString &entry : entries) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept;
}

} // namespace

void SingboxConfigBuilder::addBypass(const QString &text, QStringList &domains, QStringList &suffixes,
                                     QStringList &cidrs) {
    if (cidrPattern().match(text).hasMatch()) {
        cidrs.append(text.contains(QLatin1Char('/')) ? text : text + QStringLiteral("/32"));
    } else if (text.startsWith(QLatin1String("*.")) && text.size() > 2) {
        suffixes.append(text.mid(2));
    } else if (!text.isEmpty()) {
        domains.append(text);
    }
}

QString SingboxConfigBuilder::buildWithXrayUpstream(const VlessConfig &endpoint,
                                                    const SplitTunnelConfig &splitTunnel,
                                                    const QStringList &adBlockDomains,
                                                    const std::optional<QString> &resolvedAddress) {
    Json upstream;
    upstream["type"] = "socks";
    // The route rules, the remote DNS detour and the final route all name this tag, so an upstream
    // passed to build must carry it.
    upstream["tag"] = "proxy";
    upstream["server"] = "127.0.0.1";
    upstream["server_port"] = 2081;
    upstream["version"] = "5";
    upstream["inet4_bind_address"] = "127.0.0.1";
    return build(endpoint, splitTunnel, adBlockDomains, upstream, resolvedAddress);
}

QString SingboxConfigBuilder::build(const VlessConfig &endpoint, const SplitTunnelConfig &splitTunnel,
                                    const QStringList &adBlockDomains, const Json &upstream,
                                    const std::optional<QString> &resolvedAddress) {
    // The mode decides four places below: where the listed apps go, which DNS server they use, and
    // the final choice for both routes and DNS.
    const bool onlySelected = splitTunnel.mode() == SplitTunnelMode::onlySelected;
    const QStringList apps = splitTunnel.processNames();
    const SplitTunnelHostRules force = splitTunnel.forceVpnRules();
    const SplitTunnelHostRules bypass = splitTunnel.bypassHostRules();
    const QStringList blocked = nonBlank(adBlockDomains);

    // The server and the hosts the client needs to reach the service never enter the tunnel, so
    // the proxy engine's own connection cannot loop and resolving them never depends on the tunnel.
    QStringList directDomains;
    QStringList directSuffixes;
    QStringList directCidrs;
    addBypass(endpoint.address, directDomains, directSuffixes, directCidrs);
    // A connection made to the address itself may carry no name for the domain rule to match, so
    // the address is exempted as well.
    if (resolvedAddress)
        addBypass(*resolvedAddress, directDomains, directSuffixes, directCidrs);
    addBypass(ServiceHosts::subscriptionHost(), directDomains, directSuffixes, directCidrs);
    addBypass(ServiceHosts::backendHost(), directDomains, directSuffixes, directCidrs);
    const QUrl backend(ServiceHosts::backendBaseUrl(), QUrl::StrictMode);
    if (backend.isValid())
        addBypass(backend.host(QUrl::FullyEncoded), directDomains, directSuffixes, directCidrs);
    directDomains += bypass.domain;
    directSuffixes += bypass.domainSuffix;
    directCidrs += bypass.ipCidr;

    Json routeRules = Json::array();
    // Comes first: the proxy engine's own connections would otherwise be sent back into the proxy
    // and loop.
    routeRules.push_back(rule("process_name", {QStringLiteral("xray.exe")}, "outbound", "direct"));
    // Ahead of the host lists, so a check through this inbound uses the proxy even when its host
    // is listed as direct.
    routeRules.push_back(rule("inbound", {QStringLiteral("health-in")}, "outbound", "proxy"));
    // Packets from the tunnel carry addresses, not names. Sniffing finds the protocol and host
    // name, so it must precede the rules that match on them.
    routeRules.push_back({{"action", "sniff"}});
    routeRules.push_back({{"protocol", "dns"}, {"action", "hijack-dns"}});
    // Blocks HTTP/3 over UDP port 443, which makes clients fall back to TCP. When only selected
    // apps use the tunnel, the block is narrowed to them.
    Json quic;
    quic["network"] = "udp";
    quic["port"] = Json::array({443});
    if (onlySelected && !apps.isEmpty())
        quic["process_name"] = json::stringArray(apps);
    quic["outbound"] = "block";
    routeRules.push_back(quic);
    // Keeps devices on the local network reachable outside the tunnel.
    routeRules.push_back({{"ip_is_private", true}, {"outbound", "direct"}});
    // An empty list adds nothing, so no rule goes out without a condition.
    const auto routeIfAny = [&](const char *key, const QStringList &values, const char *outbound) {
        if (!values.isEmpty())
            routeRules.push_back(rule(key, values, "outbound", outbound));
    };
    // Direct lists come before forced ones, and both before the ad block: a host that is both
    // bypassed and forced goes direct, and one both forced and blocked still goes through the
    // proxy.
    routeIfAny("domain", directDomains, "direct");
    routeIfAny("domain_suffix", directSuffixes, "direct");
    routeIfAny("ip_cidr", directCidrs, "direct");
    routeIfAny("domain", force.domain, "proxy");
    routeIfAny("domain_suffix", force.domainSuffix, "proxy");
    routeIfAny("ip_cidr", force.ipCidr, "proxy");
    routeIfAny("domain_suffix", blocked, "block");
    // Last, so the host rules above override the choice made for an app.
    routeIfAny("process_name", apps, onlySelected ? "proxy" : "direct");

    Json dnsRules = Json::array();
    const auto dnsIfAny = [&](const char *key, const QStringList &values, const char *server) {
        if (!values.isEmpty())
            dnsRules.push_back(rule(key, values, "server", server));
    };
    // Same order as the routes. Address ranges are left out because a query asks for a name, and
    // blocked names get no rule because the route stops them.
    dnsIfAny("domain", directDomains, "dns-local");
    dnsIfAny("domain_suffix", directSuffixes, "dns-local");
    dnsIfAny("domain", force.domain, "dns-remote");
    dnsIfAny("domain_suffix", force.domainSuffix, "dns-remote");
    dnsIfAny("process_name", apps, onlySelected ? "dns-remote" : "dns-local");

    Json doc;
    doc["log"] = {{"level", "warn"}, {"output", "box.log"}};
    // The secret is new on each build, so two builds from the same input differ in text.
    doc["experimental"] = {
        {"clash_api", {{"external_controller", "127.0.0.1:9090"}, {"secret", json::toStd(freshSecret())}}}};

    Json remoteDns;
    remoteDns["type"] = "tcp";
    remoteDns["tag"] = "dns-remote";
    remoteDns["server"] = json::toStd(ServiceHosts::dnsResolver());
    // Sends these queries through the tunnel, out of sight of the local network.
    remoteDns["detour"] = "proxy";
    Json dns;
    dns["servers"] = Json::array({Json{{"type", "local"}, {"tag", "dns-local"}}, remoteDns});
    dns["rules"] = dnsRules;
    // Follows the final route below: names no rule matches are resolved on the side where their
    // traffic goes.
    dns["final"] = onlySelected ? "dns-local" : "dns-remote";
    // The tunnel has only an IPv4 address and IPv4 routes, so IPv6 answers would be of no use in
    // it.
    dns["strategy"] = "ipv4_only";
    doc["dns"] = dns;

    Json tun;
    tun["type"] = "tun";
    tun["tag"] = "tun-in";
    tun["address"] = Json::array({"172.19.0.1/30"});
    tun["mtu"] = 1500;
    tun["auto_route"] = true;
    tun["route_address"] = Json::array({"0.0.0.0/1", "128.0.0.0/1"});
    tun["strict_route"] = true;
    tun["exclude_mptcp"] = false;
    tun["stack"] = "mixed";
    tun["endpoint_independent_nat"] = true;
    Json health;
    health["type"] = "mixed";
    // The tag must equal the one in the inbound rule above, or connections to this port would lose
    // their fixed way through the proxy.
    health["tag"] = "health-in";
    health["listen"] = "127.0.0.1";
    health["listen_port"] = 2080;
    doc["inbounds"] = Json::array({tun, health});

    doc["outbounds"] = Json::array(
        {upstream, Json{{"type", "direct"}, {"tag", "direct"}}, Json{{"type", "block"}, {"tag", "block"}}});

    Json route;
    route["rules"] = routeRules;
    route["final"] = onlySelected ? "direct" : "proxy";
    // Binds outgoing connections to the real network interface; with the tunnel holding the
    // routes, direct traffic would otherwise come back into it.
    route["auto_detect_interface"] = true;
    // Outbounds that need a host name resolved use the local server, since the remote one is
    // itself reached through the proxy.
    route["default_domain_resolver"] = "dns-local";
    doc["route"] = route;

    return json::pretty(doc);
}
