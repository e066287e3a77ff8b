/*
 * Checks waiting for a network reply that is answered, aborted or destroyed, with a small local
 * server as the other end. The result says whether the reply finished, not whether it succeeded;
 * its error code tells that.
 */
#include "core/common/await_reply.h"

#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A loopback server that answers every request with a short body, or holds it unanswered.
class LoopbackServer : public QObject {
public:
    explicit LoopbackServer(bool answer) {
        // Port 0 lets the system choose a free port, which url() then reads back.
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this, answer] {
            QTcpSocket *socket = _server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket, answer] {
                // When not answering, the request is read and dropped and the connection stays
                // open, so the client keeps waiting.
                if (!socket->readAll().contains("\r\n\r\n") || !answer)
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
                // Closes once the pending bytes are written, so the answer is not cut off.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_server.serverPort())); }

private:
    QTcpServer _server;
};

TEST(AwaitReply, FinishedGivesTheAnswer) {
    LoopbackServer server(true);
    QNetworkAccessManager manager;
    // Declared after the manager and so destroyed before it; the manager is the reply's parent and
    // would otherwise delete it first.
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.url())));
    EXPECT_TRUE(test::waitFor(Await::finished(*reply)));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), "hello");
    // Finished already: true at once.
    EXPECT_TRUE(test::waitFor(Await::finished(*reply)));
}

TEST(AwaitReply, AnAbortedReplyFinishesTheWait) {
    LoopbackServer server(false);
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(server.url())));
    // With the reply as context, the timer does nothing if the reply is already gone.
    QTimer::singleShot(50ms, reply.get(), &QNetworkReply::abort);
    EXPECT_TRUE(test::waitFor(Await::finished(*reply)));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

TEST(AwaitReply, AReplyDestroyedBeforeItFinishesGivesFalse) {
    LoopbackServer server(false);
    QNetworkAccessManager manager;
    // A raw pointer, because the timer deletes the reply; an owning pointer would delete it twice.
    QNetworkReply *reply = manager.get(QNetworkRequest(server.url()));
    QTimer::singleShot(50ms, [reply] { delete reply; });
    EXPECT_FALSE(test::waitFor(Await::finished(*reply)));
}

} // namespace
