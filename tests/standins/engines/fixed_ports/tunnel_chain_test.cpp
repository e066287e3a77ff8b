// The two stand-in engines on the tunnel's own ports, as the app runs them: an HTTP client using
// sing-box's "health-in" (2080) as its proxy reaches a local server through Xray's SOCKS port (2081),
// and Xray's statistics count that traffic.
#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/proxy_test_client.h"
#include "support/test_http_server.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace engine_documents;
using namespace proxy_test_client;

namespace {

// Sends real HTTP traffic through both engines in a chain: client to sing-box on 2080, on to Xray
// on 2081, then to a local web server that echoes the request path. SetUp has each engine check
// its own document, then starts Xray before sing-box so that the upstream is ready first.
// proxyTraffic() reads Xray's byte counters through a separate statistics port, and the tests
// compare them with what the client sent and received. Ports 2080, 2081 and 9090 are fixed, so two
// of these tests can't run side by side on one machine.
class TunnelChain : public ::testing::Test {
protected:
    void SetUp() override {
        xrayConfig = write(folder.path(), QStringLiteral("xray_config.json"),
                           xrayProxyDocument(2081, statsPort, freedomOutbound("proxy")));
        tunnelConfig =
            write(folder.path(), QStringLiteral("tunnel_config.json"), singboxDocument(2080, 2081, 9090));
        // Checking first makes a rejected document fail here, with a clear cause, and not later as
        // a port that never opens. A fatal failure in SetUp also keeps the test body from running.
        ASSERT_EQ(test_program::run(QStringLiteral("xray.exe"), {"run", "-test", "-config", xrayConfig},
                                    folder.path())
                      .exitCode,
                  0);
        ASSERT_EQ(
            test_program::run(QStringLiteral("sing-box.exe"), {"check", "-c", tunnelConfig}, folder.path())
                .exitCode,
            0);
        xray = std::make_unique<RunningProgram>(QStringLiteral("xray.exe"),
                                                QStringList{"run", "-config", xrayConfig}, folder.path());
        ASSERT_TRUE(waitUntilListening(2081));
        singbox = std::make_unique<RunningProgram>(QStringLiteral("sing-box.exe"),
                                                   QStringList{"run", "-c", tunnelConfig}, folder.path());
        ASSERT_TRUE(waitUntilListening(2080));
    }

    std::pair<qint64, qint64> proxyTraffic() {
        // A second, short-lived xray.exe acts as the client that queries the running one. The
        // pattern narrows the answer to the traffic counters of the outbound tagged "proxy".
        const test_program::Result result =
            test_program::run(QStringLiteral("xray.exe"),
                              {"api", "statsquery", QStringLiteral("--server=127.0.0.1:%1").arg(statsPort),
                               "-pattern", "outbound>>>proxy>>>traffic"},
                              folder.path());
        qint64 up = 0, down = 0;
        const Json parsed = Json::parse(result.standardOutput.toStdString());
        // A missing "stat" gives an empty array and a missing "value" counts as 0, so an engine
        // that has carried nothing yields {0, 0}. A name ending in "uplink" sets up; another name
        // sets down.
        for (const Json &counter : parsed.value("stat", Json::array())) {
            const std::string name = counter.at("name");
            (name.ends_with("uplink") ? up : down) = counter.value("value", qint64(0));
        }
        return {up, down};
    }

    QTemporaryDir folder;
    quint16 statsPort = freeLoopbackPort();
    QString xrayConfig, tunnelConfig;
    TestHttpServer web{[](const TestHttpServer::Request &request) {
        TestHttpServer::Response response;
        response.body = "through the tunnel to " + request.target;
        return response;
    }};
    // Members are destroyed in reverse order, so sing-box goes before Xray, and both go before the
    // web server and the folder they use.
    std::unique_ptr<RunningProgram> xray;
    std::unique_ptr<RunningProgram> singbox;
};

TEST_F(TunnelChain, HttpClientThroughHealthInboundReachesTheServer) {
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 2080));
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(web.url(QStringLiteral("/probe")))));
    // The reply makes progress only while the event loop runs, which qWaitFor keeps going until
    // the reply finishes or 10 seconds pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), "through the tunnel to /probe");

    const auto [up, down] = proxyTraffic();
    EXPECT_GT(up, 0);
    // The body alone is 28 bytes and the response headers travel the same way, so the downlink has
    // to exceed 28.
    EXPECT_GT(down, qint64(QByteArray("through the tunnel to /probe").size()));
}

TEST_F(TunnelChain, ConnectTunnelThroughHealthInboundCountsBothWays) {
    // The counters keep growing while Xray runs, so the test works with the difference between two
    // readings.
    const auto before = proxyTraffic();
    QByteArray status;
    auto tunnel = httpConnect(2080, QStringLiteral("127.0.0.1:%1").arg(web.port()), &status);
    ASSERT_EQ(status, "HTTP/1.1 200 Connection established");
    const QByteArray request = getRequest(QStringLiteral("127.0.0.1"), QStringLiteral("/connect"));
    const QByteArray answer = exchange(*tunnel, request);
    EXPECT_EQ(bodyOf(answer), "through the tunnel to /connect");

    const auto after = proxyTraffic();
    // Bytes inside a CONNECT tunnel pass unchanged, and the CONNECT exchange itself ends at
    // sing-box, so the counts must match the request and the answer exactly.
    EXPECT_EQ(after.first - before.first, request.size());
    EXPECT_EQ(after.second - before.second, answer.size());
}

TEST_F(TunnelChain, ControlPortIsOpenAndGuarded) {
    ASSERT_TRUE(waitUntilListening(9090));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, 9090);
    // The request carries no Authorization header, hence the 401.
    EXPECT_TRUE(
        exchange(socket, "GET /proxies HTTP/1.1\r\nHost: 127.0.0.1:9090\r\n\r\n").startsWith("HTTP/1.1 401"));
}

TEST_F(TunnelChain, SecondEngineOnTheSamePortFailsToStart) {
    // The Xray from SetUp still holds 2081, and this one gets the same config.
    RunningProgram second(QStringLiteral("xray.exe"), {"run", "-config", xrayConfig}, folder.path());
    ASSERT_TRUE(second.waitForExit(5000));
    EXPECT_NE(second.exitCode(), 0);
    EXPECT_TRUE(second.standardOutput().contains("127.0.0.1:2081: bind: address already in use"));
}

} // namespace
