// The stand-in Xray speaks VLESS over plain TCP to the server of its "vnext".
#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"
#include "support/proxy_test_client.h"
#include "support/test_http_server.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace engine_documents;
using namespace proxy_test_client;

namespace {

// The folder is both the place of the document and the working directory, so the caller must keep
// it for as long as the program runs.
std::unique_ptr<RunningProgram> startXray(const QString &folder, const Json &document) {
    const QString config = write(folder, QStringLiteral("xray_config.json"), document);
    return std::make_unique<RunningProgram>(QStringLiteral("xray.exe"), QStringList{"run", "-config", config},
                                            folder);
}

// A VLESS server played by the test: it records what the client sent and answers with a response
// header carrying two add-on bytes, then a payload.
struct FakeVlessServer {
    // Port 0 lets the system pick a free port, which the test reads back with serverPort(). The
    // handlers run in the test's own thread, so the server answers only while that thread
    // processes events.
    FakeVlessServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                // TCP may deliver the header and the payload in several pieces, so they are
                // collected and the end of the whole is tested, not a single read.
                received += socket->readAll();
                if (received.endsWith("ping") && !answered) {
                    answered = true;
                    // A zero byte, the add-on length 2 and the two bytes "xy" precede the payload
                    // in one write, so the client sees a clean answer only if exactly four bytes
                    // are cut off.
                    socket->write(QByteArray("\x00\x02xy", 4) + "pong-payload");
                    socket->disconnectFromHost();
                }
            });
        });
    }
    QTcpServer server;
    QByteArray received;
    bool answered = false;
};

TEST(XrayVless, SendsTheRequestHeaderAndStripsTheResponseHeader) {
    struct Case {
        QString host;
        QByteArray address; // address type and address as VLESS writes them
    };
    // A name is written as type 2, its length 9 and its letters, 11 bytes in all; an IPv4 address
    // is type 1 and four bytes without a length.
    const std::vector<Case> cases = {
        {QStringLiteral("localhost"), QByteArray("\x02\x09localhost", 11)},
        {QStringLiteral("127.0.0.9"), QByteArray("\x01\x7f\x00\x00\x09", 5)},
    };
    for (const Case &c : cases) {
        QTemporaryDir folder;
        // A new server for each case, so that the received bytes start empty and can be compared
        // as a whole.
        FakeVlessServer vless;
        const quint16 socksPort = freeLoopbackPort();
        auto xray = startXray(
            folder.path(), xrayProxyDocument(socksPort, std::nullopt,
                                             vlessOutbound("proxy", "127.0.0.1", vless.server.serverPort())));
        ASSERT_TRUE(waitUntilListening(socksPort));
        int reply = -1;
        // Nothing has to listen on port 4321: the fake server answers by itself, and the number
        // only has to turn up in the header.
        auto socket = socks5Connect(socksPort, c.host, 4321, &reply);
        ASSERT_EQ(reply, 0);
        EXPECT_EQ(exchange(*socket, "ping"), "pong-payload")
            << "add-ons of the response header never reach the client";

        // Built in the order in which the fields are sent, so the comparison checks their order
        // and lengths as well. The user id is the one vlessOutbound() uses when none is passed.
        QByteArray expected;
        expected += char(0);                                                 // version
        expected += QByteArray::fromHex("b831381d63244d53ad4f8cda48b30811"); // user id
        expected += char(0);                                                 // no add-ons
        expected += char(1);                                                 // TCP
        // The high byte comes first: 0x10 * 256 + 0xe1 = 4096 + 225 = 4321.
        expected += QByteArray("\x10\xe1", 2);                               // port 4321
        expected += c.address;
        expected += "ping";
        // Compared as hex, so that a failure shows readable bytes.
        EXPECT_EQ(vless.received.toHex(), expected.toHex()) << c.host.toStdString();
    }
}

TEST(XrayVless, CarriesTrafficThroughARealVlessServer) {
    const QString v2ray = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
    if (v2ray.isEmpty())
        GTEST_SKIP() << "v2ray is not installed (scripts/setup installs it)";

    QTemporaryDir folder;
    TestHttpServer web([](const TestHttpServer::Request &request) {
        TestHttpServer::Response response;
        response.body = "through vless to " + request.target;
        return response;
    });
    const QList<quint16> ports = freeLoopbackPorts(3);
    const quint16 vlessPort = ports[0], goodPort = ports[1], badPort = ports[2];
    const Json serverDocument = vlessServerDocument(vlessPort);
    const QString serverConfig = write(folder.path(), QStringLiteral("server.json"), serverDocument);
    QProcess server;
    // Sends the server's error output to that of the test, where it helps to explain a failed
    // start.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(v2ray, {"-config", serverConfig});
    ASSERT_TRUE(server.waitForStarted(5000));
    ASSERT_TRUE(waitUntilListening(vlessPort));

    // Both inbounds lead to the same VLESS server and differ only in the user id, so a different
    // result can only come from the server's check of that id.
    auto xray =
        startXray(folder.path(), xrayPingDocument({{"good", goodPort}, {"bad", badPort}},
                                                  {vlessOutbound("good", "127.0.0.1", vlessPort),
                                                   vlessOutbound("bad", "127.0.0.1", vlessPort,
                                                                 "00000000-0000-4000-8000-000000000000")}));
    ASSERT_TRUE(waitUntilListening(goodPort));

    int reply = -1;
    auto socket = socks5Connect(goodPort, QStringLiteral("127.0.0.1"), web.port(), &reply);
    ASSERT_EQ(reply, 0);
    EXPECT_EQ(bodyOf(exchange(*socket, getRequest(QStringLiteral("127.0.0.1"), QStringLiteral("/socks")))),
              "through vless to /socks");
    const QByteArray plain = httpGetThroughProxy(goodPort, web.url(QStringLiteral("/plain")).toString());
    EXPECT_EQ(bodyOf(plain), "through vless to /plain") << plain.toStdString();

    // A user the server does not know gets nothing through.
    auto refused = socks5Connect(badPort, QStringLiteral("127.0.0.1"), web.port(), &reply);
    EXPECT_TRUE(bodyOf(exchange(*refused, getRequest(QStringLiteral("127.0.0.1"), QStringLiteral("/bad"))))
                    .isEmpty());
    // The two requests are /socks and /plain, so /bad never reached the web server.
    EXPECT_EQ(web.requests().size(), 2);

    server.kill();
    // Lets the killed process be gone before the folder with its configuration is removed.
    server.waitForFinished(3000);
}

} // namespace
