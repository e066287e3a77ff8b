/*
 * Collects each client's bytes until a blank line ends the CONNECT head, then answers as the
 * options say. After a success the same read handler treats further bytes as tunnel content:
 * passed to an upstream socket, dropped, or matched with scripted answers. Sessions stay in the
 * proxy until it is destroyed, which lets signal handlers keep plain pointers to them. Signals and
 * timers drive it all, so its thread must run an event loop.
 */
#include "connect_proxy.h"

#include <QTest>
#include <QTimer>

struct ConnectProxy::Session {
    std::unique_ptr<QTcpSocket> client;
    std::unique_ptr<QTcpSocket> upstream;
    QByteArray buffer;
    bool connected = false; // the CONNECT has been answered with success
};

ConnectProxy::ConnectProxy(Options options) : _options(std::move(options)) {
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, &ConnectProxy::accept);
}

ConnectProxy::~ConnectProxy() {
    // The handlers hang on this object, whose QObject part outlives its members, so they would
    // still run while the sockets are torn down. A socket that closes as it is destroyed would
    // then call into its partner.
    for (const auto &session : _sessions) {
        session->client->disconnect();
        if (session->upstream)
            session->upstream->disconnect();
    }
}

void ConnectProxy::accept() {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        auto session = std::make_unique<Session>();
        session->client.reset(socket);
        socket->setParent(nullptr);
        Session *const s = session.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, s] { onClientData(*s); });
        _sessions.push_back(std::move(session));
    }
}

void ConnectProxy::onClientData(Session &session) {
    session.buffer += session.client->readAll();
    if (!session.connected) {
        const qsizetype end = session.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = session.buffer.left(end);
        // With "CONNECT a:1 HTTP/1.1", a blank line and "XY", end is 20: 24 bytes go and "XY"
        // stays for the tunnel.
        session.buffer.remove(0, end + 4);
        _connectRequests.append(head);
        // The session stays unconnected here and after a refusal, so another head on this
        // connection is recorded as one more CONNECT.
        if (_options.connectStatus == 0)
            return;
        if (_options.connectStatus != 200) {
            session.client->write("HTTP/1.1 " + QByteArray::number(_options.connectStatus) +
                                  " Refused\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // Set before a relay has reached its target: bytes arriving meanwhile belong to the tunnel
        // and must not be searched for a CONNECT.
        session.connected = true;
        if (_options.tunnel == Tunnel::relay) {
            const QList<QByteArray> words = head.split(' ');
            const QByteArray authority = words.value(1);
            const qsizetype colon = authority.lastIndexOf(':');
            session.upstream = std::make_unique<QTcpSocket>();
            QTcpSocket *const client = session.client.get();
            QTcpSocket *const upstream = session.upstream.get();
            connect(upstream, &QTcpSocket::connected, this, [client, delay = _options.connectDelayMs] {
                QTimer::singleShot(delay, client, [client] {
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                });
            });
            connect(upstream, &QTcpSocket::readyRead, this,
                    [client, upstream] { client->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::disconnected, this, [client] { client->disconnectFromHost(); });
            connect(client, &QTcpSocket::disconnected, this, [upstream] { upstream->disconnectFromHost(); });
            upstream->connectToHost(QString::fromUtf8(authority.left(colon)),
                                    authority.mid(colon + 1).toUShort());
        } else {
            session.client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        }
    }
    // Also reached in the call that accepted the CONNECT, so bytes that came along with its head
    // are handled without waiting for another read.
    switch (_options.tunnel) {
    case Tunnel::relay:
        if (!session.buffer.isEmpty() && session.upstream) {
            // Bytes sent before the upstream is connected wait in its write buffer.
            session.upstream->write(session.buffer);
            session.buffer.clear();
        }
        return;
    case Tunnel::swallow:
        session.buffer.clear();
        return;
    case Tunnel::script:
        play(session);
        return;
    }
}

void ConnectProxy::play(Session &session) {
    for (;;) {
        const qsizetype end = session.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        _tunnelled.append(session.buffer.left(end));
        session.buffer.remove(0, end + 4);
        // The numbering runs over the whole proxy, not per connection: after two requests on one
        // connection, the first on another gets answers[2].
        const qsizetype index = _tunnelled.size() - 1;
        if (index >= _options.answers.size())
            continue;
        const Answer answer = _options.answers[index];
        QTcpSocket *const client = session.client.get();
        for (qsizetype i = 0; i < answer.pieces.size(); ++i) {
            const bool last = i + 1 == answer.pieces.size();
            const QByteArray piece = answer.pieces[i];
            // Pieces are timed from the request, not from one another: with a delay of 50, three
            // pieces go out at 50, 100 and 150 ms.
            QTimer::singleShot(int(i + 1) * answer.pieceDelayMs, Qt::PreciseTimer, client,
                               [client, piece, last, answer] {
                                   client->write(piece);
                                   client->flush();
                                   if (last && answer.closeAfter)
                                       client->disconnectFromHost();
                               });
        }
    }
}

UnacceptedPort::UnacceptedPort() {
    _server.setListenBacklogSize(0);
    _server.listen(QHostAddress::LocalHost, 0);
    // The wait below runs the event loop, in which the server would otherwise accept the fillers
    // and free their places.
    _server.pauseAccepting();
    // The kernel queues a connection or so even with no backlog; these take those places.
    for (int i = 0; i < 3; ++i) {
        auto filler = std::make_unique<QTcpSocket>();
        filler->connectToHost(QHostAddress::LocalHost, _server.serverPort());
        _fillers.push_back(std::move(filler));
    }
    QTest::qWait(200);
}
