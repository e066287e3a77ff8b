/*
 * Runs HttpSession and the one-off HttpClient against a real loopback server and judges connection
 * reuse by what the server counts. Server, client and timers are all driven by the test thread's
 * event loop, so traffic moves while test::waitFor or a QTest wait is spinning it. Each test
 * builds its own server, which starts the counters from zero.
 */
#include "core/common/http_session.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Plain HTTP that keeps every connection open: each request ("/slow" after two seconds) gets
// "ok". Counts the connections it accepted.
class KeepAliveServer {
public:
    KeepAliveServer() {
        // Port 0 lets the system pick a free port; url() reads the chosen one back through
        // serverPort().
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several queued connections, so the queue is drained.
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                ++connections;
                // Shared with the readyRead lambda so that a request split over several reads is
                // put together across calls.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    qsizetype end;
                    // One read may also bring several requests. Each ends at the blank line, and
                    // end + 4 removes that terminator too. Content-Length is not looked at, so
                    // requests sent here must have no body.
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        // Must be read before the removal below, which discards the request line.
                        const bool slow = buffer->startsWith("GET /slow");
                        buffer->remove(0, end + 4);
                        ++requests;
                        // With the socket as context, a delayed answer is dropped if the socket is
                        // deleted first.
                        QTimer::singleShot(slow ? 2000 : 0, socket, [socket] {
                            socket->write(
                                "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok");
                        });
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    ++closed;
                    socket->deleteLater();
                });
            }
        });
    }

    QUrl url(const QString &path = QStringLiteral("/")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path));
    }

    int connections = 0;
    int requests = 0;
    int closed = 0;

private:
    QTcpServer _server;
};

HttpRequest get(const QUrl &url) {
    HttpRequest request;
    request.url = url;
    // Longer than the two seconds of "/slow", so the timeout is not what ends a slow call early.
    request.totalTimeout = 5000ms;
    return request;
}

} // namespace

TEST(HttpSession, CallsShareOneConnection) {
    KeepAliveServer server;
    HttpSession session;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test::waitFor(session.send(get(server.url()))).body, "ok");
    EXPECT_EQ(server.requests, 3);
    EXPECT_EQ(server.connections, 1);

    // The one-off client does not keep its connection.
    EXPECT_EQ(test::waitFor(HttpClient::send(get(server.url()))).body, "ok");
    EXPECT_EQ(test::waitFor(HttpClient::send(get(server.url()))).body, "ok");
    // One connection from the session plus one for each of the two one-off calls.
    EXPECT_EQ(server.connections, 3);
}

TEST(HttpSession, CloseDropsTheConnectionAndTheNextCallConnectsAfresh) {
    KeepAliveServer server;
    HttpSession session;
    test::waitFor(session.send(get(server.url())));
    session.close();
    // The server learns of the close through its own socket's event, so the loop has to run before
    // the count can change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.closed == 1; }, 2000));
    EXPECT_EQ(test::waitFor(session.send(get(server.url()))).body, "ok");
    EXPECT_EQ(server.connections, 2);
}

TEST(HttpSession, IdleLimitClosesAnUnusedConnection) {
    KeepAliveServer server;
    HttpSession limited(200ms);
    HttpSession unlimited;
    test::waitFor(limited.send(get(server.url())));
    test::waitFor(unlimited.send(get(server.url())));
    // Well past the 200 ms limit, and it keeps the event loop running so that the idle close can
    // happen and be counted.
    QTest::qWait(500);
    EXPECT_EQ(server.closed, 1) << "only the limited session's connection";
    test::waitFor(limited.send(get(server.url())));
    test::waitFor(unlimited.send(get(server.url())));
    // Two first connections plus one reconnect by the limited session; the unlimited one reused
    // its own.
    EXPECT_EQ(server.connections, 3);
}

TEST(HttpSession, CloseDuringACallFailsItAndASessionMayGoMeanwhile) {
    KeepAliveServer server;
    for (const bool destroy : {false, true}) {
        auto session = std::make_unique<HttpSession>();
        QCoro::Task<HttpResponse> call = session->send(get(server.url(QStringLiteral("/slow"))));
        // Fires inside the waitFor below, when the server still has about 1900 ms to go before it
        // answers.
        QTimer::singleShot(100, [&] {
            if (destroy)
                session.reset();
            else
                session->close();
        });
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(test::waitFor(std::move(call)), HttpError) << destroy;
        // Below the server's 2000 ms delay and the 5000 ms timeout, so the failure came from the
        // close or the destruction itself.
        EXPECT_LT(clock.elapsed(), 1500);
    }
}
