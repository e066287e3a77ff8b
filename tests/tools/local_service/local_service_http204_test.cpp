/*
 * Checks the keep-alive, closing and broken-answer behaviour of the /generate_204 endpoint at the
 * level of raw bytes. The fixture opens a TLS socket to a service living in the same thread, and a
 * readyRead handler appends whatever arrives to `received`. Tests write requests with `exchange`,
 * look at the collected bytes, and use `isOpen` and `closesSoon` to see whether the service kept
 * the connection. Waiting must run the event loop, or neither side would make progress.
 */
#include "local_service/local_service.h"

#include <gtest/gtest.h>

#include <QSslSocket>
#include <QTest>

namespace {

using Answer = Http204Endpoint::Answer;

// Ends with the blank line and has no body, so copies can be joined into one write of several
// requests.
const QByteArray kRequest = "GET /generate_204 HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n";

// One TLS connection to the service, read as the test goes.
class LocalServiceHttp204 : public ::testing::Test {
protected:
    // The service starts first because its certificate and port are needed below. The readyRead
    // handler is attached once and goes on working after a reconnect, since the socket object
    // stays the same.
    void SetUp() override {
        service.start();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates({service.caCertificate()});
        socket.setSslConfiguration(config);
        QObject::connect(&socket, &QSslSocket::readyRead, [this] { received += socket.readAll(); });
        connectSocket();
    }

    void connectSocket() {
        received.clear();
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), service.port(),
                                      QStringLiteral("127.0.0.1"));
        // The service answers from this thread's event loop: wait by spinning it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return socket.isEncrypted(); }, 5000))
            << socket.errorString().toStdString();
    }

    // Sends and waits until `answers` answer heads have arrived in all (or the connection ends).
    QByteArray exchange(const QByteArray &request, int answers = 1) {
        // The count covers all of `received`, not just this call. Without a clear beforehand, an
        // old answer would satisfy `answers` = 1 at once.
        socket.write(request);
        (void)QTest::qWaitFor([&] { return received.count("HTTP/1.1 ") >= answers || !isOpen(); }, 5000);
        QTest::qWait(50); // whatever follows the head
        return received;
    }

    bool isOpen() const { return socket.state() == QAbstractSocket::ConnectedState; }
    // Returns as soon as the connection ends, so a false result costs the full three seconds.
    bool closesSoon() {
        return QTest::qWaitFor([&] { return !isOpen(); }, 3000);
    }

    LocalService service;
    QSslSocket socket;
    QByteArray received;
};

} // namespace

TEST_F(LocalServiceHttp204, AnswersNoContentAndKeepsTheConnectionForTheNextRequest) {
    const QByteArray first = exchange(kRequest);
    // Comparing the whole buffer also shows that no stray bytes follow the head, which would
    // otherwise be read as the start of the next answer.
    EXPECT_EQ(first, "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_TRUE(isOpen());
    received.clear();
    EXPECT_TRUE(exchange(kRequest).startsWith("HTTP/1.1 204 No Content\r\n"));
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(service.requestCount(QStringLiteral("/generate_204")), 2);
    // Two requests but one connection: the second answer came over the kept one.
    EXPECT_EQ(service.connectionCount(), 1);
}

TEST_F(LocalServiceHttp204, RequestsSentTogetherAreAnsweredInTurn) {
    EXPECT_EQ(exchange(kRequest + kRequest + kRequest, 3).count("HTTP/1.1 204 No Content\r\n"), 3);
    EXPECT_EQ(service.requestCount(QStringLiteral("/generate_204")), 3);
}

TEST_F(LocalServiceHttp204, ClientOrEndpointAskingToCloseClosesAfterTheAnswer) {
    // The capital C in the request's `Close` checks that the value is matched regardless of case.
    EXPECT_TRUE(exchange("GET /generate_204 HTTP/1.1\r\nHost: x\r\nConnection: Close\r\n\r\n")
                    .contains("Connection: close\r\n"));
    EXPECT_TRUE(closesSoon());
}

TEST_F(LocalServiceHttp204, EndpointAskingToCloseSaysSoAndCloses) {
    service.http204().closeConnection = true;
    EXPECT_TRUE(exchange(kRequest).contains("Connection: close\r\n"));
    EXPECT_TRUE(closesSoon());
}

TEST_F(LocalServiceHttp204, OtherPathsStillCloseAfterOneAnswer) {
    // Without a Connection header HTTP/1.1 keeps the connection by default, so the close here is
    // the service's own choice.
    EXPECT_TRUE(exchange("GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n").startsWith("HTTP/1.1 404 "));
    EXPECT_TRUE(closesSoon());
}

TEST_F(LocalServiceHttp204, BrokenAnswers) {
    struct Case {
        Answer answer;
        QByteArray lengthHeader; // empty: none
        // Bytes that really arrive, which may be fewer than announced: 8 of 64 in the last two
        // cases.
        int bodyBytes;
        bool closes;
    };
    const std::vector<Case> cases = {
        {Answer::withoutLength, {}, 16, true},
        {Answer::closedEarly, "Content-Length: 64\r\n", 8, true},
        {Answer::stalledBody, "Content-Length: 64\r\n", 8, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        // The first case uses the connection from SetUp; later ones need a new one because each
        // round ends with an abort.
        if (!isOpen())
            connectSocket();
        service.http204().answer = c.answer;
        const QByteArray reply = exchange(kRequest);
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 OK\r\n")) << reply.toStdString();
        if (c.lengthHeader.isEmpty())
            EXPECT_FALSE(reply.contains("Content-Length")) << reply.toStdString();
        else
            EXPECT_TRUE(reply.contains(c.lengthHeader)) << reply.toStdString();
        EXPECT_EQ(c.closes, closesSoon());
        received += socket.readAll();
        // The body is what follows the blank line, and 4 is the length of that separator. Waiting
        // for the close first gives late body bytes time to arrive.
        EXPECT_EQ(received.size() - received.indexOf("\r\n\r\n") - 4, c.bodyBytes);
        socket.abort();
    }
}
