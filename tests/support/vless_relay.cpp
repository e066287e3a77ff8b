/*
 * Carries each client through a Session. Bytes gather in its buffer until parseHeader() can read
 * the whole request header; then an upstream socket is opened and signals join the two sides, so
 * that the end of one closes the other. onClientData() serves both phases, told apart by
 * headerRead. Sessions stay in _sessions as long as the relay lives, which keeps the raw pointers
 * in the callbacks valid.
 */
#include "support/vless_relay.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUuid>

struct VlessRelay::Session {
    std::unique_ptr<QTcpSocket> client;
    std::unique_ptr<QTcpSocket> upstream;
    QByteArray buffer;
    bool headerRead = false;
};

namespace {

// The destination of a complete request header, and its length; 0 when more bytes are needed,
// -1 when the header is not one this relay serves.
int parseHeader(const QByteArray &buffer, const QByteArray &userId, QString *host, quint16 *port) {
    // One version byte, 16 bytes of user id and one byte for the length of the add-ons.
    if (buffer.size() < 18)
        return 0;
    if (buffer.at(0) != 0 || buffer.mid(1, 16) != userId)
        return -1;
    const int addons = quint8(buffer.at(17));
    int at = 18 + addons;
    // Command, two port bytes and address type. Without add-ons they sit at 18 to 21, so 22 bytes
    // are needed. The port has its high byte first: 0x1F 0x90 is 8080.
    if (buffer.size() < at + 4)
        return 0;
    if (buffer.at(at) != 1) // TCP only
        return -1;
    *port = quint16((quint8(buffer.at(at + 1)) << 8) | quint8(buffer.at(at + 2)));
    const int type = quint8(buffer.at(at + 3));
    at += 4;
    // An IPv4 address of four bytes; without add-ons the header is then 22 + 4 = 26 bytes long.
    if (type == 1) {
        if (buffer.size() < at + 4)
            return 0;
        *host = QStringLiteral("%1.%2.%3.%4")
                    .arg(quint8(buffer.at(at)))
                    .arg(quint8(buffer.at(at + 1)))
                    .arg(quint8(buffer.at(at + 2)))
                    .arg(quint8(buffer.at(at + 3)));
        return at + 4;
    }
    if (type == 2) {
        if (buffer.size() < at + 1)
            return 0;
        const int length = quint8(buffer.at(at));
        if (buffer.size() < at + 1 + length)
            return 0;
        *host = QString::fromUtf8(buffer.mid(at + 1, length));
        return at + 1 + length;
    }
    return -1;
}

} // namespace

// The header carries the id as 16 raw bytes, so the text form is converted once for comparing.
VlessRelay::VlessRelay(const QString &userId) : _user(userId), _userId(QUuid(userId).toRfc4122()) {
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, &VlessRelay::accept);
}

VlessConfig VlessRelay::endpoint() const {
    VlessConfig config;
    config.id = _user;
    config.address = QStringLiteral("127.0.0.1");
    config.port = port();
    config.network = QStringLiteral("tcp");
    config.security = QStringLiteral("none");
    return config;
}

VlessRelay::~VlessRelay() {
    for (const auto &session : _sessions) {
        // Destroying an open socket can still emit disconnected, whose callback would reach for
        // the session's other socket after it is gone. Cutting the signals first prevents that.
        session->client->disconnect();
        if (session->upstream)
            session->upstream->disconnect();
    }
}

void VlessRelay::accept() {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        ++_connections;
        // The server is the socket's parent at first; without this both it and the session would
        // own the socket.
        socket->setParent(nullptr);
        auto session = std::make_unique<Session>();
        session->client.reset(socket);
        // The session lives on the heap, so this pointer survives when the vector grows and moves
        // its elements.
        Session *const s = session.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, s] { onClientData(*s); });
        _sessions.push_back(std::move(session));
    }
}

void VlessRelay::onClientData(Session &session) {
    session.buffer += session.client->readAll();
    if (!session.headerRead) {
        QString host;
        quint16 port = 0;
        const int used = parseHeader(session.buffer, _userId, &host, &port);
        // The bytes stay in the buffer, and the next readyRead tries again from the start.
        if (used == 0)
            return;
        if (used < 0 || !QHostAddress(host).isLoopback()) {
            session.client->abort();
            return;
        }
        // Leaves only the payload: of 40 bytes with a 26-byte header, 14 remain to be passed on
        // below.
        session.buffer.remove(0, used);
        session.headerRead = true;
        ++_relayed;
        // The length is given because a zero byte would otherwise end the string.
        session.client->write(QByteArray("\x00\x00", 2));
        session.upstream = std::make_unique<QTcpSocket>();
        QTcpSocket *const client = session.client.get();
        QTcpSocket *const upstream = session.upstream.get();
        upstream->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(upstream, &QTcpSocket::readyRead, this,
                [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, this, [client] { client->disconnectFromHost(); });
        connect(client, &QTcpSocket::disconnected, this, [upstream] { upstream->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress(host), port);
        // connectToHost() only starts connecting, so the callback runs before the destination has
        // accepted.
        if (_onRelayed)
            _onRelayed(host, port);
    }
    if (!session.buffer.isEmpty()) {
        // Bytes written before the upstream is connected wait in its write buffer.
        session.upstream->write(session.buffer);
        session.buffer.clear();
    }
}
