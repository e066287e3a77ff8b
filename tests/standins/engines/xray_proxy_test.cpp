// The running stand-in Xray carries real loopback traffic from its SOCKS and mixed inbounds.
#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/proxy_test_client.h"
#include "support/test_http_server.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

using namespace engine_documents;
using namespace proxy_test_client;

namespace {

// Fixture whose tests each start the engine themselves, because every test needs its own document
// or port. A test calls start(), then waits until the inbound listens, since a started process is
// not yet a listening one. Requests that get through end at the server member, whose request list
// shows what really arrived.
class XrayProxy : public ::testing::Test {
protected:
    // The answer tells a test which request got through. The path is checked first, so /large
    // gives 4 MiB whatever the method; any other POST reports the size of its body, and the rest
    // echo their target with its query, as in "hello from /plain?q=1".
    XrayProxy()
        : server([](const TestHttpServer::Request &request) {
              TestHttpServer::Response response;
              if (request.path() == QLatin1String("/large"))
                  response.body = QByteArray(4 * 1024 * 1024, 'd');
              else if (request.method == "POST")
                  response.body = "received " + QByteArray::number(request.body.size()) + " bytes";
              else
                  response.body = "hello from " + request.target;
              return response;
          }) {}

    // Writes the document into the fixture's folder and runs the engine with that folder as its
    // working directory, which is where readFile() looks for xray.log. The caller owns the
    // program: as a local of the test body it is destroyed before the folder and the server.
    std::unique_ptr<RunningProgram>
    start(const Json &document,
          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
        const QString config = write(folder.path(), QStringLiteral("xray_config.json"), document);
        auto xray = std::make_unique<RunningProgram>(
            QStringLiteral("xray.exe"), QStringList{"run", "-config", config}, folder.path(), environment);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failed start is
        // only noted here and the test goes on to its own checks.
        EXPECT_TRUE(xray->started());
        return xray;
    }

    // A file that cannot be opened reads as empty, so a test can poll for a log line before the
    // log exists.
    QByteArray readFile(const QString &name) const {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
    TestHttpServer server;
    quint16 socksPort = freeLoopbackPort();
};

TEST_F(XrayProxy, SocksConnectThroughFreedomReachesTheServer) {
    // The second argument is the port for statistics queries, which the XrayStats fixture fills
    // in; these tests do without one.
    auto xray = start(xrayProxyDocument(socksPort, std::nullopt, freedomOutbound("proxy")));
    ASSERT_TRUE(waitUntilListening(socksPort));
    // The same server is asked for by address and by name, so the second pass succeeds only if the
    // name gets resolved on the way.
    for (const QString &host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        int reply = -1;
        auto socket = socks5Connect(socksPort, host, server.port(), &reply);
        // The code starts at -1, so a connection that never got an answer fails here too, before
        // the socket is used.
        ASSERT_EQ(reply, 0) << host.toStdString();
        const QByteArray answer = exchange(*socket, getRequest(host, QStringLiteral("/via-socks")));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
        EXPECT_EQ(bodyOf(answer), "hello from /via-socks");
    }
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(XrayProxy, MixedInboundCarriesHttpConnectAndPlainProxyRequests) {
    const quint16 pingPort = freeLoopbackPort();
    // In this document each inbound is a tag with a port, and the outbound of the same tag carries
    // its traffic.
    auto xray = start(xrayPingDocument({{"server-1", pingPort}}, {freedomOutbound("server-1")}));
    ASSERT_TRUE(waitUntilListening(pingPort));

    QByteArray status;
    auto tunnel = httpConnect(pingPort, QStringLiteral("127.0.0.1:%1").arg(server.port()), &status);
    EXPECT_EQ(status, "HTTP/1.1 200 Connection established");
    EXPECT_EQ(
        bodyOf(exchange(*tunnel, getRequest(QStringLiteral("127.0.0.1"), QStringLiteral("/tunnelled")))),
        "hello from /tunnelled");

    // Here no tunnel is opened: the proxy itself gets the full URL and has to rewrite the request
    // before passing it on.
    const QByteArray answer =
        httpGetThroughProxy(pingPort, server.url(QStringLiteral("/plain?q=1")).toString());
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    EXPECT_EQ(bodyOf(answer), "hello from /plain?q=1");
    // Must hold before last() is called, which needs a list that is not empty. The two requests
    // are the tunnelled one and the plain one.
    ASSERT_EQ(server.requests().size(), 2);
    const TestHttpServer::Request &forwarded = server.requests().last();
    EXPECT_EQ(forwarded.target, "/plain?q=1") << "the proxy request is forwarded in origin form";
    EXPECT_FALSE(forwarded.headers.contains("proxy-connection"));
    EXPECT_EQ(forwarded.header("connection"), "close");

    // The same port now gets a third kind of client. No HTTP request follows, as the SOCKS reply
    // alone is the evidence.
    int reply = -1;
    auto socks = socks5Connect(pingPort, QStringLiteral("127.0.0.1"), server.port(), &reply);
    EXPECT_EQ(reply, 0) << "a mixed inbound speaks SOCKS5 as well";
}

TEST_F(XrayProxy, RoutesEachInboundByItsTag) {
    const QList<quint16> ports = freeLoopbackPorts(2);
    // Both inbounds are asked for the same destination below, so only the tag of the inbound can
    // explain why one connection succeeds and the other does not.
    auto xray =
        start(xrayPingDocument({{"open", ports[0]}, {"closed", ports[1]}},
                               {freedomOutbound("open"), {{"tag", "closed"}, {"protocol", "blackhole"}}}));
    ASSERT_TRUE(waitUntilListening(ports[0]));
    ASSERT_TRUE(waitUntilListening(ports[1]));

    int reply = -1;
    auto allowed = socks5Connect(ports[0], QStringLiteral("127.0.0.1"), server.port(), &reply);
    EXPECT_EQ(reply, 0);
    EXPECT_EQ(bodyOf(exchange(*allowed, getRequest(QStringLiteral("127.0.0.1")))), "hello from /");

    // The reply variable still holds 0 from the allowed connection, so the next check also fails
    // if no new code is stored.
    auto blocked = socks5Connect(ports[1], QStringLiteral("127.0.0.1"), server.port(), &reply);
    EXPECT_NE(reply, 0);
    EXPECT_TRUE(exchange(*blocked, {}).isEmpty());
    // The single request is the one from the open inbound; the blackhole let nothing through.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(XrayProxy, RefusesDestinationsOffThisMachine) {
    // 0.0.0.0 is not a loopback address, yet a connection to it would land here: if the guard failed,
    // the test server would see the request.
    const quint16 pingPort = freeLoopbackPort();
    auto xray = start(xrayPingDocument({{"server-1", pingPort}}, {freedomOutbound("server-1")}));
    ASSERT_TRUE(waitUntilListening(pingPort));
    int reply = -1;
    auto socket = socks5Connect(pingPort, QStringLiteral("0.0.0.0"), server.port(), &reply);
    EXPECT_EQ(reply, 2) << "connection not allowed by ruleset";
    // The same guard seen by an HTTP client, which gets the refusal as a status line instead of a
    // SOCKS code.
    const QByteArray answer =
        httpGetThroughProxy(pingPort, QStringLiteral("http://0.0.0.0:%1/").arg(server.port()));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 502")) << answer.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
    // The latency document names no error log file: the engine's log goes to standard output.
    EXPECT_TRUE(xray->waitForOutput("not on this machine", 3000, QProcess::StandardOutput));
}

TEST_F(XrayProxy, CarriesLargeBodiesBothWays) {
    auto xray = start(xrayProxyDocument(socksPort, std::nullopt, freedomOutbound("proxy")));
    ASSERT_TRUE(waitUntilListening(socksPort));
    int reply = -1;
    auto download = socks5Connect(socksPort, QStringLiteral("127.0.0.1"), server.port(), &reply);
    ASSERT_EQ(reply, 0);
    const QByteArray body =
        bodyOf(exchange(*download, getRequest(QStringLiteral("127.0.0.1"), QStringLiteral("/large")), 20000));
    EXPECT_EQ(body.size(), 4 * 1024 * 1024);
    // The size alone would not show damaged content; counting the filler byte proves that each
    // byte is the one the server sent.
    EXPECT_EQ(body.count('d'), body.size());

    auto upload = socks5Connect(socksPort, QStringLiteral("127.0.0.1"), server.port(), &reply);
    ASSERT_EQ(reply, 0);
    // 3 * 1024 * 1024 is 3145728, the number expected in the server's answer, so a body cut short
    // on its way up changes the text.
    const QByteArray payload(3 * 1024 * 1024, 'u');
    const QByteArray request =
        "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(payload.size()) +
        "\r\nConnection: close\r\n\r\n" + payload;
    EXPECT_EQ(bodyOf(exchange(*upload, request, 20000)), "received 3145728 bytes");
}

TEST_F(XrayProxy, LogsToTheNamedFileInItsWorkingDirectoryAndAccessLinesToStandardOutput) {
    auto xray = start(xrayProxyDocument(socksPort, std::nullopt, freedomOutbound("proxy")));
    ASSERT_TRUE(waitUntilListening(socksPort));
    // Waiting for this banner text comes first because output arrives in pieces, and the check
    // after it looks at the collected output only once.
    ASSERT_TRUE(
        xray->waitForOutput("A unified platform for anti-censorship.", 3000, QProcess::StandardOutput));
    EXPECT_TRUE(xray->standardOutput().startsWith("Xray 26.3.27 ")) << "the start-up banner comes first";
    // The log file is written by another process, so it is polled rather than read once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return readFile("xray.log").contains("[Warning] core: Xray 26.3.27 started"); }, 3000));

    // The access line appears only when a connection is accepted, so one request has to be carried
    // first. Its brackets name the inbound and outbound tags.
    int reply = -1;
    auto socket = socks5Connect(socksPort, QStringLiteral("127.0.0.1"), server.port(), &reply);
    exchange(*socket, getRequest(QStringLiteral("127.0.0.1")));
    const QByteArray line =
        QStringLiteral("accepted tcp:127.0.0.1:%1 [upstream-in -> proxy]").arg(server.port()).toUtf8();
    EXPECT_TRUE(xray->waitForOutput(line, 3000, QProcess::StandardOutput))
        << xray->standardOutput().toStdString();
    // Checked last, so that it covers start-up as well as the request.
    EXPECT_TRUE(xray->standardError().isEmpty()) << xray->standardError().toStdString();
}

TEST_F(XrayProxy, AnswersUdpAssociateWithTheInboundsOwnPort) {
    auto xray = start(xrayProxyDocument(socksPort, std::nullopt, freedomOutbound("proxy")));
    ASSERT_TRUE(waitUntilListening(socksPort));
    // The SOCKS exchange is written by hand because this test needs the UDP ASSOCIATE command.
    // qWaitFor keeps the event loop running, without which the socket would make no progress.
    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, socksPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.state() == QAbstractSocket::ConnectedState; }, 3000));
    // The lengths are given explicitly because the messages contain zero bytes; built from the
    // pointer alone, this greeting would end after two bytes.
    control.write(QByteArray("\x05\x01\x00", 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.bytesAvailable() >= 2; }, 3000));
    EXPECT_EQ(control.read(2), QByteArray("\x05\x00", 2));
    // Command 3 asks for a UDP association; the zero address and port leave open where the
    // datagrams will come from.
    control.write(QByteArray("\x05\x03\x00\x01\x00\x00\x00\x00\x00\x00", 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return control.bytesAvailable() >= 10; }, 3000));
    const QByteArray reply = control.read(10);
    EXPECT_EQ(reply.left(4), QByteArray("\x05\x00\x00\x01", 4));
    EXPECT_EQ(reply.mid(4, 4), QByteArray("\x7f\x00\x00\x01", 4));
    // The port comes high byte first: bytes 4 and 56 give 4 * 256 + 56 = 1080. The casts to quint8
    // matter because a plain char may be signed, and a byte above 127 would then spoil the sum.
    EXPECT_EQ(quint16(quint8(reply[8]) << 8 | quint8(reply[9])), socksPort);

    // The datagram is taken and dropped (the stand-in carries TCP only), and the drop is logged once.
    QUdpSocket udp;
    udp.writeDatagram(QByteArray("\x00\x00\x00\x01\x7f\x00\x00\x01\x00\x35ping", 14), QHostAddress::LocalHost,
                      socksPort);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return readFile("xray.log").contains("UDP datagrams on inbound upstream-in are dropped"); },
        3000));
    EXPECT_EQ(control.state(), QAbstractSocket::ConnectedState)
        << "the association stays while the control connection does";
}

TEST_F(XrayProxy, RefusesTransportsItDoesNotSpeak) {
    // The outbound points at a port where something does listen, so the refusal below cannot come
    // from a dead address.
    Json outbound = vlessOutbound("proxy", "127.0.0.1", server.port());
    outbound["streamSettings"] = {{"network", "ws"}, {"security", "tls"}, {"wsSettings", Json::object()}};
    auto xray = start(xrayProxyDocument(socksPort, std::nullopt, outbound));
    // The engine still starts with such an outbound; the refusal shows only when a connection
    // needs it.
    ASSERT_TRUE(waitUntilListening(socksPort));
    int reply = -1;
    auto socket = socks5Connect(socksPort, QStringLiteral("127.0.0.1"), server.port(), &reply);
    EXPECT_NE(reply, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(XrayProxy, EndsWithCodeZeroWhenAskedToTerminate) {
    auto xray = start(xrayProxyDocument(socksPort, std::nullopt, freedomOutbound("proxy")));
    ASSERT_TRUE(waitUntilListening(socksPort));
    xray->terminate();
    ASSERT_TRUE(xray->waitForExit(5000));
    // On Unix a process that SIGTERM simply kills counts as crashed, so a normal exit shows that
    // the engine handled the request and ended by itself.
    EXPECT_EQ(xray->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(xray->exitCode(), 0);
}

TEST_F(XrayProxy, ReportsATakenPortLikeTheRealEngine) {
    // Port 0 lets the system choose, and the listener lives to the end of the test, so the port
    // stays taken while the engine tries to bind it.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    auto xray = start(xrayProxyDocument(squatter.serverPort(), std::nullopt, freedomOutbound("proxy")));
    // Waiting for the port to listen would prove nothing here, since the squatter already answers
    // on it; the test waits for the exit instead.
    ASSERT_TRUE(xray->waitForExit(5000));
    EXPECT_EQ(xray->exitCode(), 255);
    EXPECT_TRUE(xray->standardOutput().contains("Failed to start:"));
    EXPECT_TRUE(xray->standardOutput().contains(
        QStringLiteral("listen tcp 127.0.0.1:%1: bind: address already in use")
            .arg(squatter.serverPort())
            .toUtf8()))
        << xray->standardOutput().toStdString();
}

} // namespace
