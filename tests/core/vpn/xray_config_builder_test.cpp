/*
 * Pins the JSON handed to Xray for an endpoint, as exact text where the layout matters and as
 * parsed values elsewhere. A whole document from buildProxyCore has a local SOCKS inbound routed
 * to a VLESS outbound; its two optional arguments separately replace the server address and add
 * the statistics parts. The VLESS outbound is also built alone, which lets a table of cases vary
 * network and security without repeating the document. The last test starts from a link and goes
 * through the parser first, so it covers both steps together. Each test makes its own endpoint,
 * and none depends on another.
 */
#include "core/vpn/subscription_service.h"
#include "core/vpn/xray_config_builder.h"

#include <gtest/gtest.h>

namespace {

// Converts a JSON string to a Qt string, so that values with quotes, backslashes and control
// characters can be compared with Qt literals.
QString text(const Json &value) {
    return json::fromStd(value.get<std::string>());
}

// A complete REALITY endpoint that the tests copy and then thin out. Its network is the link's
// word "tcp", which the builder writes as "raw", and its remark appears nowhere in the expected
// documents.
VlessConfig realityEndpoint() {
    VlessConfig config;
    config.id = QStringLiteral("uuid-1");
    config.address = QStringLiteral("de1.example");
    config.port = 443;
    config.flow = QStringLiteral("xtls-rprx-vision");
    config.sni = QStringLiteral("www.microsoft.com");
    config.publicKey = QStringLiteral("PBK");
    config.shortId = QStringLiteral("ab12");
    config.fingerprint = QStringLiteral("chrome");
    config.spiderX = QStringLiteral("/");
    config.network = QStringLiteral("tcp");
    config.security = QStringLiteral("reality");
    config.remark = QStringLiteral("Germany 1");
    return config;
}

TEST(XrayConfigBuilder, ProxyCoreWithoutStatisticsOrResolvedAddress) {
    // Compared as text, so key order, the two-space indentation and the missing final line break
    // all count. With neither option given, the stats, api and policy objects are left out
    // entirely, not written empty.
    EXPECT_EQ(XrayConfigBuilder::buildProxyCore(realityEndpoint(), std::nullopt, std::nullopt),
              QStringLiteral(R"({
  "log": {
    "loglevel": "warning",
    "error": "xray.log"
  },
  "inbounds": [
    {
      "tag": "upstream-in",
      "listen": "127.0.0.1",
      "port": 2081,
      "protocol": "socks",
      "settings": {
        "auth": "noauth",
        "udp": true
      }
    }
  ],
  "outbounds": [
    {
      "tag": "proxy",
      "protocol": "vless",
      "settings": {
        "vnext": [
          {
            "address": "de1.example",
            "port": 443,
            "users": [
              {
                "id": "uuid-1",
                "encryption": "none",
                "flow": "xtls-rprx-vision"
              }
            ]
          }
        ]
      },
      "streamSettings": {
        "network": "raw",
        "security": "reality",
        "realitySettings": {
          "show": false,
          "serverName": "www.microsoft.com",
          "fingerprint": "chrome",
          "publicKey": "PBK",
          "shortId": "ab12",
          "spiderX": "/"
        }
      }
    },
    {
      "tag": "direct",
      "protocol": "freedom"
    }
  ],
  "routing": {
    "domainStrategy": "IPIfNonMatch",
    "rules": [
      {
        "type": "field",
        "inboundTag": [
          "upstream-in"
        ],
        "outboundTag": "proxy"
      }
    ]
  }
})"));
}

TEST(XrayConfigBuilder, ProxyCoreWithStatisticsAndResolvedAddress) {
    VlessConfig config = realityEndpoint();
    // An empty flow must remove the key from the user object; an empty string would be a different
    // configuration.
    config.flow.clear();
    // The resolved address replaces the host only where the engine dials, while serverName keeps
    // the name from the link. The tag stats-api ties the api object, the second inbound and the
    // first routing rule together, so renaming it in one place would cut off the statistics.
    EXPECT_EQ(XrayConfigBuilder::buildProxyCore(config, QStringLiteral("203.0.113.7"), 10085),
              QStringLiteral(R"({
  "log": {
    "loglevel": "warning",
    "error": "xray.log"
  },
  "stats": {},
  "api": {
    "tag": "stats-api",
    "services": [
      "StatsService"
    ]
  },
  "policy": {
    "system": {
      "statsOutboundUplink": true,
      "statsOutboundDownlink": true
    }
  },
  "inbounds": [
    {
      "tag": "upstream-in",
      "listen": "127.0.0.1",
      "port": 2081,
      "protocol": "socks",
      "settings": {
        "auth": "noauth",
        "udp": true
      }
    },
    {
      "tag": "stats-api",
      "listen": "127.0.0.1",
      "port": 10085,
      "protocol": "dokodemo-door",
      "settings": {
        "address": "127.0.0.1"
      }
    }
  ],
  "outbounds": [
    {
      "tag": "proxy",
      "protocol": "vless",
      "settings": {
        "vnext": [
          {
            "address": "203.0.113.7",
            "port": 443,
            "users": [
              {
                "id": "uuid-1",
                "encryption": "none"
              }
            ]
          }
        ]
      },
      "streamSettings": {
        "network": "raw",
        "security": "reality",
        "realitySettings": {
          "show": false,
          "serverName": "www.microsoft.com",
          "fingerprint": "chrome",
          "publicKey": "PBK",
          "shortId": "ab12",
          "spiderX": "/"
        }
      }
    },
    {
      "tag": "direct",
      "protocol": "freedom"
    }
  ],
  "routing": {
    "domainStrategy": "IPIfNonMatch",
    "rules": [
      {
        "type": "field",
        "inboundTag": [
          "stats-api"
        ],
        "outboundTag": "stats-api"
      },
      {
        "type": "field",
        "inboundTag": [
          "upstream-in"
        ],
        "outboundTag": "proxy"
      }
    ]
  }
})"));
}

// The two options are independent: each is given alone here, and each must leave the other's part
// of the document as it is without it.
TEST(XrayConfigBuilder, StatisticsWithoutResolvedAddressAndTheReverse) {
    const Json withStats =
        json::parse(XrayConfigBuilder::buildProxyCore(realityEndpoint(), std::nullopt, 20000).toUtf8());
    EXPECT_EQ(withStats["outbounds"][0]["settings"]["vnext"][0]["address"], "de1.example");
    // The statistics inbound is added after upstream-in, hence index 1.
    EXPECT_EQ(withStats["inbounds"][1]["port"], 20000);
    // The seven keys are log, stats, api, policy, inbounds, outbounds and routing.
    EXPECT_EQ(withStats.size(), 7u);

    const Json resolvedOnly = json::parse(
        XrayConfigBuilder::buildProxyCore(realityEndpoint(), QStringLiteral("198.51.100.2"), std::nullopt)
            .toUtf8());
    EXPECT_EQ(resolvedOnly["outbounds"][0]["settings"]["vnext"][0]["address"], "198.51.100.2");
    std::vector<std::string> keys;
    for (const auto &[key, value] : resolvedOnly.items())
        keys.push_back(key);
    // Keys come out in the order they were written. A type that sorts its keys would start with
    // inbounds and put log second, and the exact texts above would fail too.
    EXPECT_EQ(keys, (std::vector<std::string>{"log", "inbounds", "outbounds", "routing"}));
    EXPECT_EQ(resolvedOnly["inbounds"].size(), 1u);
    // Without statistics the rule for stats-api goes away together with its inbound, leaving the
    // one for upstream-in.
    EXPECT_EQ(resolvedOnly["routing"]["rules"].size(), 1u);
}

// One row of the table below: a change applied to a plain endpoint and the exact stream settings
// it must lead to.
struct StreamCase {
    const char *what;
    std::function<void(VlessConfig &)> change; // from a plain tcp endpoint without security
    const char *expected;                      // compact streamSettings
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. A failing case is then shown by its description instead of its raw bytes.
void PrintTo(const StreamCase &c, std::ostream *os) {
    *os << c.what;
}

// Holds no state of its own; it only ties the table of cases to the test body.
class StreamSettings : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamSettings, FollowNetworkAndSecurity) {
    // The server name and fingerprint are filled in although security is none. The first case
    // thereby also shows that they are not written unless TLS or REALITY is in use.
    VlessConfig config;
    config.id = QStringLiteral("id");
    config.address = QStringLiteral("h.example");
    config.sni = QStringLiteral("h.example");
    config.fingerprint = QStringLiteral("chrome");
    config.network = QStringLiteral("tcp");
    config.security = QStringLiteral("none");
    GetParam().change(config);
    // Address and tag are left at their defaults, since they do not influence the stream settings.
    const Json outbound = XrayConfigBuilder::_vlessOutbound(config);
    // The compact text fixes the order of the keys too, so a reordering in the builder shows up
    // here.
    EXPECT_EQ(json::compact(outbound["streamSettings"]), QString::fromUtf8(GetParam().expected));
}

// Security decides whether tlsSettings or realitySettings is written, and network decides the
// transport object, so the two can be combined freely. Values other than tls and reality in this
// table, xtls and the empty string included, are written as none.
INSTANTIATE_TEST_SUITE_P(
    Variants, StreamSettings,
    ::testing::Values(
        StreamCase{"tcp without security", [](VlessConfig &) {}, R"({"network":"raw","security":"none"})"},
        StreamCase{"xtls is written as none", [](VlessConfig &c) { c.security = QStringLiteral("xtls"); },
                   R"({"network":"raw","security":"none"})"},
        StreamCase{"empty security is none", [](VlessConfig &c) { c.security.clear(); },
                   R"({"network":"raw","security":"none"})"},
        StreamCase{"tls with alpn over ws",
                   [](VlessConfig &c) {
                       // Upper case on purpose: the comparison ignores case and the output has
                       // "tls".
                       c.security = QStringLiteral("TLS");
                       c.network = QStringLiteral("ws");
                       c.sni = QStringLiteral("sni.example");
                       // The list keeps its order, which is the order of preference offered in the
                       // TLS handshake.
                       c.alpn = {QStringLiteral("h2"), QStringLiteral("http/1.1")};
                       c.path = QStringLiteral("/ws");
                       // For ws the host becomes a Host entry inside headers. The httpupgrade
                       // cases below have it directly in the settings object.
                       c.host = QStringLiteral("cdn.example");
                   },
                   R"({"network":"ws","security":"tls","tlsSettings":{"serverName":"sni.example",)"
                   R"("fingerprint":"chrome","alpn":["h2","http/1.1"]},)"
                   R"("wsSettings":{"path":"/ws","headers":{"Host":"cdn.example"}}})"},
        StreamCase{"tls with nothing optional",
                   [](VlessConfig &c) {
                       c.security = QStringLiteral("tls");
                       // With both values empty their keys disappear, but the tlsSettings object
                       // itself stays, as an empty one.
                       c.sni.clear();
                       c.fingerprint.clear();
                   },
                   R"({"network":"raw","security":"tls","tlsSettings":{}})"},
        StreamCase{"reality keeps an empty short id and public key",
                   [](VlessConfig &c) {
                       c.security = QStringLiteral("reality");
                       // Unlike serverName and fingerprint, the public key and short id are
                       // written even when empty. An empty spiderX is left out as well.
                       c.sni.clear();
                       c.fingerprint.clear();
                   },
                   R"({"network":"raw","security":"reality","realitySettings":{"show":false,"publicKey":"",)"
                   R"("shortId":""}})"},
        StreamCase{"reality with spiderX over grpc",
                   [](VlessConfig &c) {
                       c.security = QStringLiteral("reality");
                       c.network = QStringLiteral("grpc");
                       c.publicKey = QStringLiteral("K");
                       c.shortId = QStringLiteral("01");
                       c.spiderX = QStringLiteral("/s");
                       // The service name is what grpcSettings carries; when it is empty, as in a
                       // later case, the object is still written without the key.
                       c.serviceName = QStringLiteral("svc");
                   },
                   R"({"network":"grpc","security":"reality","realitySettings":{"show":false,)"
                   R"("serverName":"h.example","fingerprint":"chrome","publicKey":"K","shortId":"01",)"
                   R"("spiderX":"/s"},"grpcSettings":{"serviceName":"svc"}})"},
        StreamCase{"ws with empty path and host", [](VlessConfig &c) { c.network = QStringLiteral("ws"); },
                   R"({"network":"ws","security":"none","wsSettings":{}})"},
        StreamCase{"ws with host only",
                   [](VlessConfig &c) {
                       c.network = QStringLiteral("ws");
                       // Path and host are dropped independently: here only the headers are
                       // written, and with neither set the object is empty.
                       c.host = QStringLiteral("cdn.example");
                   },
                   R"({"network":"ws","security":"none","wsSettings":{"headers":{"Host":"cdn.example"}}})"},
        StreamCase{"grpc without service name", [](VlessConfig &c) { c.network = QStringLiteral("grpc"); },
                   R"({"network":"grpc","security":"none","grpcSettings":{}})"},
        StreamCase{"httpupgrade with path and host",
                   [](VlessConfig &c) {
                       c.network = QStringLiteral("httpupgrade");
                       c.path = QStringLiteral("/up");
                       // Both values sit side by side here, with no headers object around the
                       // host.
                       c.host = QStringLiteral("cdn.example");
                   },
                   R"({"network":"httpupgrade","security":"none","httpupgradeSettings":{"path":"/up",)"
                   R"("host":"cdn.example"}})"},
        StreamCase{"httpupgrade with nothing optional",
                   [](VlessConfig &c) { c.network = QStringLiteral("httpupgrade"); },
                   R"({"network":"httpupgrade","security":"none","httpupgradeSettings":{}})"},
        StreamCase{"another network has no transport object",
                   [](VlessConfig &c) {
                       // A network the builder has no settings for is passed on under its own
                       // name. The path set next is not written anywhere, since there is no object
                       // to hold it.
                       c.network = QStringLiteral("xhttp");
                       c.path = QStringLiteral("/x");
                   },
                   R"({"network":"xhttp","security":"none"})"}));

TEST(XrayConfigBuilder, OutboundTagAddressAndFlow) {
    VlessConfig config = realityEndpoint();
    config.flow.clear();
    // The third argument replaces the default tag, which lets several outbounds live in one
    // document without clashing. No address is given, so the link's host is used.
    const Json latency =
        XrayConfigBuilder::_vlessOutbound(config, std::nullopt, QStringLiteral("de1.example:443#0"));
    EXPECT_EQ(
        json::compact(latency),
        QStringLiteral(R"({"tag":"de1.example:443#0","protocol":"vless","settings":{"vnext":[{"address":)"
                       R"("de1.example","port":443,"users":[{"id":"uuid-1","encryption":"none"}]}]},)"
                       R"("streamSettings":{"network":"raw","security":"reality","realitySettings":)"
                       R"({"show":false,"serverName":"www.microsoft.com","fingerprint":"chrome",)"
                       R"("publicKey":"PBK","shortId":"ab12","spiderX":"/"}}})"));

    config.flow = QStringLiteral("xtls-rprx-vision");
    // Called without a tag, the outbound is named "proxy", the name the routing rule of the full
    // document refers to. The flow set just above returns as the last key of the user.
    const Json withFlow = XrayConfigBuilder::_vlessOutbound(config, QStringLiteral("192.0.2.1"));
    EXPECT_EQ(withFlow["tag"], "proxy");
    EXPECT_EQ(json::compact(withFlow["settings"]),
              QStringLiteral(R"({"vnext":[{"address":"192.0.2.1","port":443,"users":[{"id":"uuid-1",)"
                             R"("encryption":"none","flow":"xtls-rprx-vision"}]}]})"));

    // An empty resolved address is no address: the engine dials the link's host.
    const Json empty = XrayConfigBuilder::_vlessOutbound(config, QString());
    EXPECT_EQ(empty["settings"]["vnext"][0]["address"], "de1.example");
}

TEST(XrayConfigBuilder, HostileLinkStillGivesValidJson) {
    // Path, host and ALPN are percent-encoded twice. In the path, %2522 becomes %22 after one pass
    // and a double quote after the second. The user id and the host name contain their special
    // characters unencoded.
    const QString link = QStringLiteral("vless://a\"b\\c\x01\t}@h\"x],:8443?type=ws&security=tls"
                                        "&path=%2522%255C%2501%250A%7D&host=%2522%5D&sni=%22%5C%7B%0D"
                                        "&alpn=%2522%2C%5C&fp=%22&flow=%7D%22#%22%5C%0A");
    const std::optional<VlessConfig> config = SubscriptionService::parseVlessUri(link);
    ASSERT_TRUE(config.has_value());
    // A statistics port is given so that the document has all its parts while carrying these
    // values.
    const QString written = XrayConfigBuilder::buildProxyCore(*config, std::nullopt, 1234);
    // Parsing is a check in itself: one quote or control character written without escaping would
    // break the document, and the test would end here.
    const Json doc = json::parse(written.toUtf8());
    const Json &outbound = doc["outbounds"][0];
    const Json &server = outbound["settings"]["vnext"][0];
    // Comparing the parsed values shows that escaping loses nothing: each has to come back exactly
    // as the link meant it.
    EXPECT_EQ(text(server["users"][0]["id"]), QStringLiteral("a\"b\\c\x01\t}"));
    EXPECT_EQ(text(server["address"]), QStringLiteral("h\"x],"));
    EXPECT_EQ(text(server["users"][0]["flow"]), QStringLiteral("}\""));
    const Json &stream = outbound["streamSettings"];
    EXPECT_EQ(text(stream["wsSettings"]["path"]), QStringLiteral("\"\\\x01\n}"));
    EXPECT_EQ(text(stream["wsSettings"]["headers"]["Host"]), QStringLiteral("\"]"));
    EXPECT_EQ(text(stream["tlsSettings"]["serverName"]), QStringLiteral("\"\\{\r"));
    // The decoded text is a double quote, a comma and a backslash. It is split at the comma, which
    // leaves two one-character entries.
    EXPECT_EQ(stream["tlsSettings"]["alpn"], Json::array({"\"", "\\"}));
    // The counts are those of an ordinary document with statistics: upstream-in and stats-api,
    // then proxy and direct. Text from the link has stayed inside its strings and added no entries
    // of its own.
    EXPECT_EQ(doc["inbounds"].size(), 2u);
    EXPECT_EQ(doc["outbounds"].size(), 2u);
}

} // namespace
