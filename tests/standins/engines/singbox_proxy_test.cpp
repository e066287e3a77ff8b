// The running stand-in sing-box carries its "health-in" traffic to the SOCKS upstream (a stand-in
// Xray here), opens no TUN interface and guards its control port.
#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/proxy_test_client.h"
#include "support/test_http_server.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

using namespace engine_documents;
using namespace proxy_test_client;

namespace {

// Exercises a running sing-box on ports chosen for each test: what it forwards, what it logs, how
// it guards its control port and how it stops. Traffic enters at healthPort, goes to Xray at
// upstreamPort and ends at an echoing web server, while xrayDownlink() asks Xray at statsPort
// whether it carried any. The constructor only picks the ports; each test starts the engines it
// needs, and leaving Xray out is how the broken upstream is produced. When both are used, Xray is
// started first so that sing-box has somewhere to forward to.
class SingboxProxy : public ::testing::Test {
protected:
    SingboxProxy() {
        // The listeners need four different ports, as a clash would make one of them fail with a
        // taken address.
        const QList<quint16> ports = freeLoopbackPorts(4);
        healthPort = ports[0];
        upstreamPort = ports[1];
        statsPort = ports[2];
        controllerPort = ports[3];
    }

    void startXray() {
        const QString config = write(folder.path(), QStringLiteral("xray_config.json"),
                                     xrayProxyDocument(upstreamPort, statsPort, freedomOutbound("proxy")));
        xray = std::make_unique<RunningProgram>(QStringLiteral("xray.exe"),
                                                QStringList{"run", "-config", config}, folder.path());
        // A failed ASSERT in a helper returns from the helper only, and the calling test continues
        // with its next line.
        ASSERT_TRUE(waitUntilListening(upstreamPort));
    }

    void startSingbox() {
        // The last argument is the secret of the control port, and ControlPortWantsTheSecret has
        // to send the same one.
        const QString config = write(folder.path(), QStringLiteral("tunnel_config.json"),
                                     singboxDocument(healthPort, upstreamPort, controllerPort, "s3cret"));
        singbox = std::make_unique<RunningProgram>(QStringLiteral("sing-box.exe"),
                                                   QStringList{"run", "-c", config}, folder.path());
        ASSERT_TRUE(waitUntilListening(healthPort));
    }

    qint64 xrayDownlink() {
        const test_program::Result result =
            test_program::run(QStringLiteral("xray.exe"),
                              {"api", "statsquery", QStringLiteral("--server=127.0.0.1:%1").arg(statsPort),
                               "-pattern", "outbound>>>proxy>>>traffic>>>downlink"},
                              folder.path());
        const Json parsed = Json::parse(result.standardOutput.toStdString());
        // -1 means that Xray returned no counter at all, which differs from a counter at 0. The
        // pattern is the full name of one counter, so the first entry is the one wanted.
        return parsed.contains("stat") ? parsed["stat"][0].value("value", qint64(0)) : -1;
    }

    QTemporaryDir folder;
    TestHttpServer web{[](const TestHttpServer::Request &request) {
        TestHttpServer::Response response;
        response.body = "echo " + request.target;
        return response;
    }};
    quint16 healthPort = 0, upstreamPort = 0, statsPort = 0, controllerPort = 0;
    std::unique_ptr<RunningProgram> xray;
    std::unique_ptr<RunningProgram> singbox;
};

TEST_F(SingboxProxy, HealthInboundCarriesPlainAndConnectRequestsThroughTheUpstream) {
    startXray();
    startSingbox();

    // The same port takes three kinds of client in turn: a plain proxy request, a CONNECT tunnel
    // and SOCKS5. The different paths show which request each answer belongs to.
    const QByteArray plain = httpGetThroughProxy(healthPort, web.url(QStringLiteral("/plain")).toString());
    EXPECT_TRUE(plain.startsWith("HTTP/1.1 200")) << plain.toStdString();
    EXPECT_EQ(bodyOf(plain), "echo /plain");

    QByteArray status;
    auto tunnel = httpConnect(healthPort, QStringLiteral("localhost:%1").arg(web.port()), &status);
    EXPECT_EQ(status, "HTTP/1.1 200 Connection established");
    EXPECT_EQ(bodyOf(exchange(*tunnel, getRequest(QStringLiteral("localhost"), QStringLiteral("/connect")))),
              "echo /connect");

    // 0 is the SOCKS5 code for success, so the start value of -1 can't be mistaken for a reply
    // that never came.
    int reply = -1;
    auto socks = socks5Connect(healthPort, QStringLiteral("127.0.0.1"), web.port(), &reply);
    EXPECT_EQ(reply, 0);
    EXPECT_EQ(bodyOf(exchange(*socks, getRequest(QStringLiteral("127.0.0.1"), QStringLiteral("/socks")))),
              "echo /socks");

    // One request for each kind of client; a retry or a duplicate would raise the count.
    EXPECT_EQ(web.requests().size(), 3);
    EXPECT_GT(xrayDownlink(), 0) << "the traffic went through the proxy engine";
}

TEST_F(SingboxProxy, AnswersBadGatewayWhenTheUpstreamIsDown) {
    // Xray is left out, so nothing listens at upstreamPort. The web server is up, and its empty
    // request list shows that sing-box did not go round the missing upstream.
    startSingbox();
    const QByteArray answer = httpGetThroughProxy(healthPort, web.url(QStringLiteral("/")).toString());
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 502")) << answer.toStdString();
    EXPECT_TRUE(web.requests().isEmpty());
}

TEST_F(SingboxProxy, LogsThatItOpensNoTunInterface) {
    startSingbox();
    EXPECT_TRUE(singbox->waitForOutput("sing-box 1.13.16", 3000, QProcess::StandardOutput))
        << "a short start-up line";
    QByteArray text;
    // Another process writes the log, so it is read again until the start line appears. A file
    // that can't be opened yet counts as empty, and the last text read stays available for the
    // check below.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile log(folder.filePath("box.log"));
            text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
            return text.contains("sing-box started");
        },
        3000));
    EXPECT_TRUE(text.contains("inbound/tun[tun-in]: not opened")) << text.toStdString();
}

TEST_F(SingboxProxy, ControlPortWantsTheSecret) {
    startSingbox();
    // startSingbox() waits for the health port only, so the control port needs its own wait.
    ASSERT_TRUE(waitUntilListening(controllerPort));
    // Opens a new connection for each question. An empty argument leaves the header out
    // altogether, which is a different case from a wrong secret.
    auto ask = [&](const QByteArray &authorization) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, controllerPort);
        QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        if (!authorization.isEmpty())
            request += "Authorization: " + authorization + "\r\n";
        return exchange(socket, request + "\r\n");
    };
    EXPECT_TRUE(ask({}).startsWith("HTTP/1.1 401"));
    EXPECT_TRUE(ask("Bearer wrong").startsWith("HTTP/1.1 401"));
    const QByteArray allowed = ask("Bearer s3cret");
    EXPECT_TRUE(allowed.startsWith("HTTP/1.1 200"));
    EXPECT_EQ(bodyOf(allowed), "{\"hello\":\"clash\"}");
}

TEST_F(SingboxProxy, ReportsATakenPortAsFatal) {
    // The port must be taken before the engine starts.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, healthPort));
    const QString config = write(folder.path(), QStringLiteral("tunnel_config.json"),
                                 singboxDocument(healthPort, upstreamPort, std::nullopt));
    // startSingbox() won't do here: its wait would succeed by reaching the squatter's listener on
    // the same port.
    RunningProgram failing(QStringLiteral("sing-box.exe"), {"run", "-c", config}, folder.path());
    ASSERT_TRUE(failing.waitForExit(5000));
    EXPECT_EQ(failing.exitCode(), 1);
    EXPECT_TRUE(failing.standardError().contains(
        QStringLiteral(
            "FATAL[0000] start service: start inbound/mixed[health-in]: listen tcp 127.0.0.1:%1: bind: "
            "address already in use")
            .arg(healthPort)
            .toUtf8()))
        << failing.standardError().toStdString();
}

TEST_F(SingboxProxy, EndsWithCodeZeroWhenAskedToTerminate) {
    startSingbox();
    singbox->terminate();
    ASSERT_TRUE(singbox->waitForExit(5000));
    // A killed process would be reported as CrashExit, so NormalExit shows that the engine ended
    // by itself.
    EXPECT_EQ(singbox->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(singbox->exitCode(), 0);
}

} // namespace
