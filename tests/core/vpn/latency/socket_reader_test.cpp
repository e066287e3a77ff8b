/*
 * Runs SocketReader over a real loopback TCP connection and checks how it takes an HTTP head and a
 * counted body out of a byte stream. A test arms delayed writes on the peer, then waits in
 * test::waitFor, while the event loop delivers both the writes and the reads. Readers built within
 * one test share one socket, so what one of them leaves behind is seen by the next. Elapsed times
 * tell a wait ended by its limit from one ended by the connection.
 */
#include "core/vpn/socket_reader.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A connected loopback pair: the test writes on `peer`, the reader reads `socket`.
class SocketReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        ASSERT_TRUE(socket.waitForConnected(2000));
        // Connecting completes on the client's side first; without this wait
        // nextPendingConnection() could still return null.
        ASSERT_TRUE(server.waitForNewConnection(2000));
        peer.reset(server.nextPendingConnection());
    }

    // Writes the pieces one after another, 20 ms apart, from the event loop.
    void writeLater(const QList<QByteArray> &pieces, bool closeAfter = false) {
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            // The peer is the timer's context, so a pending write dies with it, and the piece is
            // captured by value because the list may be a temporary.
            QTimer::singleShot(int(20 * (i + 1)), peer.get(), [this, piece = pieces[i]] {
                peer->write(piece);
                peer->flush();
            });
        }
        if (closeAfter)
            QTimer::singleShot(int(20 * (pieces.size() + 1)), peer.get(),
                               [this] { peer->disconnectFromHost(); });
    }

    QTcpServer server;
    QTcpSocket socket;
    // Declared after the server, hence destroyed before it: the server is the socket's QObject
    // parent and would otherwise delete it a second time.
    std::unique_ptr<QTcpSocket> peer;
};

} // namespace

TEST_F(SocketReaderTest, HeadInPiecesIsAssembledWhereverItIsSplit) {
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
    const qsizetype blank = answer.indexOf("\r\n\r\n");
    // Split inside the blank line at each of its three inner places, and once far from it.
    for (const qsizetype at : {blank + 1, blank + 2, blank + 3, qsizetype(5)}) {
        SocketReader reader(&socket);
        // The blank line starts at 34, so the cuts fall at 35, 36, 37 and 5; at 35 the first piece
        // ends in a lone \r.
        writeLater({answer.left(at), answer.mid(at)});
        const std::optional<QString> head = test::waitFor(reader.readHead(2s));
        ASSERT_TRUE(head.has_value()) << at;
        EXPECT_EQ(*head, QStringLiteral("HTTP/1.1 200 OK\r\nContent-Length: 4")) << at;
        EXPECT_TRUE(test::waitFor(reader.discard(4, 2s))) << at;
        EXPECT_EQ(reader.buffered(), 0) << at;
    }
}

TEST_F(SocketReaderTest, BodyBytesThatCameWithTheHeadCountTowardTheDiscard) {
    SocketReader reader(&socket);
    writeLater({"HTTP/1.1 200 OK\r\n\r\nabcdefgh"});
    ASSERT_TRUE(test::waitFor(reader.readHead(2s)).has_value());
    EXPECT_TRUE(test::waitFor(reader.discard(6, 2s)));
    EXPECT_EQ(reader.buffered(), 2);
    // The rest is sent only now, so it cannot have come with the first part: the discard waits.
    writeLater({"ij"});
    EXPECT_TRUE(test::waitFor(reader.discard(4, 2s)));
    EXPECT_EQ(reader.buffered(), 0);
}

TEST_F(SocketReaderTest, EndOfTheConnectionGivesNoHeadAndNoFullBody) {
    {
        SocketReader reader(&socket);
        writeLater({"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"}, true);
        ASSERT_TRUE(test::waitFor(reader.readHead(2s)).has_value());
        EXPECT_FALSE(test::waitFor(reader.discard(9, 2s)));
        EXPECT_TRUE(reader.done());
    }
    // Built after the close, so no later signal can tell it of the end: it has to go by the
    // socket's state.
    SocketReader late(&socket);
    EXPECT_TRUE(late.done()) << "a reader on an ended socket";
    EXPECT_EQ(test::waitFor(late.readHead(2s)), std::nullopt);
}

TEST_F(SocketReaderTest, HeadCutByTheEndGivesNone) {
    SocketReader reader(&socket);
    writeLater({"HTTP/1.1 200 OK\r\nContent-"}, true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(test::waitFor(reader.readHead(5s)), std::nullopt);
    // The close comes after about 40 ms; staying far below the 5 s limit shows that it ended the
    // wait.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(SocketReaderTest, LimitsEndTheWaits) {
    SocketReader reader(&socket);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(test::waitFor(reader.readHead(200ms)), std::nullopt);
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_LT(clock.elapsed(), 1000);

    // A timed-out wait leaves the reader usable for the next head.
    writeLater({"HTTP/1.1 200 OK\r\n\r\nab"});
    ASSERT_TRUE(test::waitFor(reader.readHead(2s)).has_value());
    clock.restart();
    EXPECT_FALSE(test::waitFor(reader.discard(5, 200ms)));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(SocketReaderTest, MalformedUtf8InTheHeadIsReplaced) {
    SocketReader reader(&socket);
    writeLater({"HTTP/1.1 200 \xC3\x28K\r\n\r\n"});
    const std::optional<QString> head = test::waitFor(reader.readHead(2s));
    ASSERT_TRUE(head.has_value());
    // \xC3 opens a two-byte sequence that ( cannot continue, so the ( itself survives.
    EXPECT_EQ(*head, QStringLiteral("HTTP/1.1 200 \uFFFD(K"));
}

TEST_F(SocketReaderTest, PausedReaderLeavesLaterBytesToTheNextOne) {
    SocketReader first(&socket);
    writeLater({"HTTP/1.1 200 Connection established\r\n\r\n"});
    ASSERT_TRUE(test::waitFor(first.readHead(2s)).has_value());
    first.pause();
    peer->write("HTTP/1.1 204 No Content\r\n\r\n");
    // Bytes still counted by the socket show that the paused reader did not take them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.bytesAvailable() > 0; }, 2000));
    EXPECT_EQ(first.buffered(), 0);

    SocketReader second(&socket);
    EXPECT_EQ(test::waitFor(second.readHead(2s)), QStringLiteral("HTTP/1.1 204 No Content"));
}
