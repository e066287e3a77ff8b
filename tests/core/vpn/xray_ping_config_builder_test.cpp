/*
 * Pins down the JSON that XrayPingConfigBuilder writes so that one Xray process can reach many
 * endpoints side by side. An endpoint's key ties three entries together: a loopback inbound tagged
 * "ping-" plus the key, an outbound tagged with the key, and a rule that joins the two. The tests
 * compare one small document letter by letter, check the outbounds against XrayConfigBuilder, and
 * then run many shapes and list sizes through a parse and rewrite. The order of the endpoint list
 * decides the order of the entries; the port hash is only looked up by key.
 */
#include "core/vpn/xray_ping_config_builder.h"

#include "core/common/app_error.h"
#include "core/vpn/xray_config_builder.h"

#include <gtest/gtest.h>

namespace {

// The id is derived from the address ("a.example" gives "uuid-a.example"), so an outbound that
// mixed up the fields of two endpoints would show in a comparison.
VlessConfig endpoint(const QString &address, int port, const QString &security = QStringLiteral("none")) {
    VlessConfig config;
    config.id = QStringLiteral("uuid-") + address;
    config.address = address;
    config.port = port;
    config.network = QStringLiteral("tcp");
    config.security = security;
    return config;
}

} // namespace

// Keys and ports are chosen so that neither sorting nor hash order can pass for list order:
// server-7 stands before server-3 in the list.
TEST(XrayPingConfigBuilder, OneInboundOutboundAndRulePerEndpointInOrder) {
    const PingEndpoints endpoints = {
        {QStringLiteral("server-7"), endpoint(QStringLiteral("a.example"), 443)},
        {QStringLiteral("server-3"), endpoint(QStringLiteral("b.example"), 8443)}};
    // Listed the other way round from the endpoints on purpose: server-7 must still get 40001 and
    // come first.
    const QHash<QString, int> ports = {{QStringLiteral("server-3"), 40002},
                                       {QStringLiteral("server-7"), 40001}};
    // The comparison covers the whole text, so indentation, key order and the missing final
    // newline count too. The network "tcp" of the endpoint is expected as "raw" in streamSettings.
    EXPECT_EQ(XrayPingConfigBuilder::build(endpoints, ports), QStringLiteral(R"({
  "log": {
    "loglevel": "warning"
  },
  "inbounds": [
    {
      "tag": "ping-server-7",
      "listen": "127.0.0.1",
      "port": 40001,
      "protocol": "mixed",
      "settings": {
        "auth": "noauth",
        "udp": true
      }
    },
    {
      "tag": "ping-server-3",
      "listen": "127.0.0.1",
      "port": 40002,
      "protocol": "mixed",
      "settings": {
        "auth": "noauth",
        "udp": true
      }
    }
  ],
  "outbounds": [
    {
      "tag": "server-7",
      "protocol": "vless",
      "settings": {
        "vnext": [
          {
            "address": "a.example",
            "port": 443,
            "users": [
              {
                "id": "uuid-a.example",
                "encryption": "none"
              }
            ]
          }
        ]
      },
      "streamSettings": {
        "network": "raw",
        "security": "none"
      }
    },
    {
      "tag": "server-3",
      "protocol": "vless",
      "settings": {
        "vnext": [
          {
            "address": "b.example",
            "port": 8443,
            "users": [
              {
                "id": "uuid-b.example",
                "encryption": "none"
              }
            ]
          }
        ]
      },
      "streamSettings": {
        "network": "raw",
        "security": "none"
      }
    }
  ],
  "routing": {
    "domainStrategy": "AsIs",
    "rules": [
      {
        "type": "field",
        "inboundTag": [
          "ping-server-7"
        ],
        "outboundTag": "server-7"
      },
      {
        "type": "field",
        "inboundTag": [
          "ping-server-3"
        ],
        "outboundTag": "server-3"
      }
    ]
  }
})"));
}

// The ping outbound must equal what the shared builder gives for the same endpoint, with the key
// as its tag. A reality endpoint with a flow is used because it fills more fields than the plain
// one above.
TEST(XrayPingConfigBuilder, OutboundIsTheProxyOutboundOfTheEndpointUnderItsKey) {
    VlessConfig reality = endpoint(QStringLiteral("c.example"), 443, QStringLiteral("reality"));
    reality.sni = QStringLiteral("www.microsoft.com");
    reality.publicKey = QStringLiteral("PBK");
    reality.shortId = QStringLiteral("ab");
    reality.flow = QStringLiteral("xtls-rprx-vision");
    const Json document = json::parse(
        XrayPingConfigBuilder::build({{QStringLiteral("k"), reality}}, {{QStringLiteral("k"), 1}}));
    // Comparing with the builder's own result, not a literal, lets the outbound format change in
    // one place without touching this test.
    EXPECT_EQ(document["outbounds"][0],
              XrayConfigBuilder::_vlessOutbound(reality, std::nullopt, QStringLiteral("k")));
    EXPECT_EQ(document["outbounds"][0]["settings"]["vnext"][0]["address"], "c.example")
        << "the endpoint's own address, never a resolved one";
}

// A port is needed for each key in the list, and an empty list is a valid input of its own.
TEST(XrayPingConfigBuilder, EveryKeyNeedsAPort) {
    // The port 1 inside the endpoint belongs to the remote server and does not stand in for the
    // missing local one.
    EXPECT_THROW(XrayPingConfigBuilder::build({{QStringLiteral("a"), endpoint(QStringLiteral("a"), 1)}}, {}),
                 AppError);
    // With no endpoints the member is still there as an empty array, neither null nor left out.
    EXPECT_EQ(json::parse(XrayPingConfigBuilder::build({}, {}))["inbounds"], Json::array());
}

TEST(XrayPingConfigBuilder, WritesThePrettyFormOfItsOwnDocumentForEveryShape) {
    // The text is written piece by piece; reading it back and writing it whole gives it unchanged,
    // whatever the endpoints' shapes, keys and texts.
    VlessConfig reality = endpoint(QStringLiteral("r.example"), 443, QStringLiteral("reality"));
    reality.flow = QStringLiteral("xtls-rprx-vision");
    reality.sni = QStringLiteral("www.microsoft.com");
    reality.publicKey = QStringLiteral("PBK");
    reality.shortId = QStringLiteral("ab");
    reality.spiderX = QStringLiteral("/");
    VlessConfig websocket = endpoint(QStringLiteral("w.example"), 8443, QStringLiteral("tls"));
    websocket.network = QStringLiteral("ws");
    websocket.alpn = {QStringLiteral("h2"), QStringLiteral("http/1.1")};
    // Quote, backslash and newline each need a JSON escape, so text pasted in unescaped would fail
    // to parse or to match.
    websocket.path = QStringLiteral("/a\"b\\c\nd");
    websocket.host = QStringLiteral("cdn.example");
    // Unlike the first reality endpoint, this one leaves sni, public key and short id empty, which
    // covers the unset fields.
    VlessConfig grpc = endpoint(QStringLiteral("g.example"), 2053, QStringLiteral("reality"));
    grpc.network = QStringLiteral("grpc");
    grpc.serviceName = QStringLiteral("svc");
    QList<PingEndpoints> cases = {
        {},
        {{QStringLiteral("only"), endpoint(QStringLiteral("a.example"), 1)}},
        {{QStringLiteral("r"), reality},
         {QStringLiteral("key \"quoted\" \\ \u062F\u0648\u0645"), websocket},
         {QStringLiteral("g\ttab"), grpc}},
    };
    // A large provider's lists are written in ranges on several threads: around the size of one
    // range, and many ranges with one left over.
    for (const int count : {1023, 1024, 1025, 2049, 9001}) {
        // If a range holds 1024 endpoints, 1025 splits into 1024 + 1 and 2049 into 2 * 1024 + 1,
        // so a separator lost or doubled where ranges meet breaks the parse or the comparison.
        PingEndpoints many;
        const VlessConfig shapes[] = {reality, websocket, grpc};
        // The shapes rotate by index, so neighbours differ: entry 1023 is reality (1023 % 3 = 0)
        // and entry 1024 is websocket.
        for (int i = 0; i < count; ++i)
            many.append({QStringLiteral("server-%1").arg(i), shapes[i % 3]});
        cases.append(many);
    }
    for (const PingEndpoints &endpoints : cases) {
        // Ports count up from 40000; the longest list ends at 49000, still inside the valid range.
        QHash<QString, int> ports;
        for (qsizetype i = 0; i < endpoints.size(); ++i)
            ports.insert(endpoints[i].first, 40000 + int(i));
        const QString text = XrayPingConfigBuilder::build(endpoints, ports);
        const Json document = json::parse(text);
        // Parsing alone would accept odd spacing; writing the parsed document again shows that the
        // text is exactly in the pretty form.
        EXPECT_EQ(json::pretty(document), text);
        // The bytes written to the file are the same text.
        EXPECT_EQ(XrayPingConfigBuilder::buildUtf8(endpoints, ports), text.toUtf8());
        // The sizes are asserted, not merely expected, because the loop below indexes all three
        // arrays up to the endpoint count.
        ASSERT_EQ(document["inbounds"].size(), size_t(endpoints.size()));
        ASSERT_EQ(document["outbounds"].size(), size_t(endpoints.size()));
        ASSERT_EQ(document["routing"]["rules"].size(), size_t(endpoints.size()));
        for (qsizetype i = 0; i < endpoints.size(); ++i) {
            const std::string key = json::toStd(endpoints[i].first);
            EXPECT_EQ(document["inbounds"][i]["tag"], "ping-" + key);
            EXPECT_EQ(document["outbounds"][i], XrayConfigBuilder::_vlessOutbound(
                                                    endpoints[i].second, std::nullopt, endpoints[i].first));
            EXPECT_EQ(document["routing"]["rules"][i]["outboundTag"], key);
        }
    }
}
