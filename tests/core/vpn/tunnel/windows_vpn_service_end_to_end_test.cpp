// The whole road with a real VLESS server: the stand-in sing-box and Xray, Debian's v2ray as the
// server, the local service behind it.
#include "tunnel_fixture.h"

#include "core/common/http_client.h"
#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/proxy_test_client.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

using EndToEnd = TunnelTest;

// Runs one tunnel from connect to disconnect against v2ray: the readiness probe first, then a
// download large enough to show in the traffic samples.
TEST_F(EndToEnd, ConnectsThroughARealVlessServerCarriesTrafficAndDisconnects) {
    const QString v2ray = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
    if (v2ray.isEmpty())
        GTEST_SKIP() << "v2ray is not installed (scripts/setup installs it)";

    // Declared before the process, so it is destroyed after it: the configuration file outlives
    // v2ray even when an ASSERT returns early.
    QTemporaryDir folder;
    const quint16 vlessPort = freeLoopbackPort();
    const Json serverDocument = engine_documents::vlessServerDocument(vlessPort, kUserId);
    const QString serverConfig =
        engine_documents::write(folder.path(), QStringLiteral("server.json"), serverDocument);
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(v2ray, {"-config", serverConfig});
    ASSERT_TRUE(server.waitForStarted(5000));
    // A started process need not be listening yet, and the connect's probes need the server to
    // accept them.
    ASSERT_TRUE(proxy_test_client::waitUntilListening(vlessPort));

    // Only the port changes; the user id must stay the one written into the server document.
    VlessConfig config = endpoint();
    config.port = vlessPort;
    test::waitFor(service->connect(config, SplitTunnelConfig()));
    ASSERT_TRUE(waitForStatus(VpnStatus::connected)) << described().join(", ").toStdString();
    EXPECT_EQ(vless.connections(), 0) << "the probe went through v2ray, not the test's own server";
    EXPECT_GE(local.requestCount(kIpEchoPath), 1);
    // Read while the tunnel is up, since the pid files are gone after the disconnect.
    const EnginePids engines = pidFiles();
    // The first reading is the base the rates are measured from.
    ASSERT_TRUE(test::waitUntil([&] { return samples().size() >= 2; }, 5000));

    local.addRoute("GET", QStringLiteral("/__download"), [](const LocalRequest &) {
        return LocalResponse::raw(200, QByteArray(512 * 1024, 'v'), "application/octet-stream");
    });
    HttpRequest request;
    request.url = local.url(QStringLiteral("/__download"));
    // Without the explicit proxy the request would go straight to the local service and bypass the
    // tunnel.
    request.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 2080);
    request.connectTimeout = std::chrono::seconds(5);
    request.headTimeout = std::chrono::seconds(10);
    EXPECT_EQ(test::waitFor(HttpClient::send(request)).body.size(), 512 * 1024);

    // Each direction's peak is taken separately, so the two may come from different samples. The
    // 128 KiB threshold is a quarter of the 512 KiB body, which leaves room for a download spread
    // over several readings.
    const auto carried = [&] {
        qint64 down = 0, up = 0;
        for (const VpnStats &sample : samples()) {
            down = std::max(down, sample.download);
            up = std::max(up, sample.upload);
        }
        return down >= 128 * 1024 && up > 0;
    };
    EXPECT_TRUE(test::waitUntil(carried, 5000)) << described().join(", ").toStdString();

    // Drops the connect's events and samples, so the comparison sees the disconnect's alone.
    events.clear();
    test::waitFor(service->disconnect());
    EXPECT_EQ(described(), (QStringList{QStringLiteral("disconnected"), QStringLiteral("zero")}));
    expectNothingLeft(engines);

    server.kill();
    server.waitForFinished(3000);
}

} // namespace
