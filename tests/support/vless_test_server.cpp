/*
 * Reads a request header from each client on loopback and pipes the rest to a destination that
 * must be on loopback too. accept() wires it in stages: a first readyRead handler collects the
 * header, removes itself and opens the upstream, and the reply and the two pipes follow once that
 * is connected. In black-hole mode the client's bytes are read and dropped without a reply. The
 * upstream is a child of the client socket, which deletes itself on disconnect, so both go
 * together.
 */
#include "support/vless_test_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUuid>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace {

struct Target {
    QString host;
    quint16 port = 0;
    qsizetype headerSize = 0;
};

// An incomplete header is parsed again from the start when more bytes come; a bad one ends the
// connection.
enum class Parse { incomplete, bad, done };

// The request header: version 0, the user id, add-ons, command, port, address type and address.
Parse parseHeader(const QByteArray &buffer, const QByteArray &userId, Target *target) {
    qsizetype at = 0;
    // Must be asked before each read at the current position, as at() and constData() do not wait
    // for bytes.
    const auto need = [&](qsizetype n) { return buffer.size() >= at + n; };
    if (!need(18))
        return Parse::incomplete;
    if (buffer.at(0) != 0 || buffer.mid(1, 16) != userId)
        return Parse::bad;
    at = 17;
    const int addOns = quint8(buffer.at(at));
    at += 1 + addOns;
    if (!need(4))
        return Parse::incomplete;
    if (buffer.at(at) != 1) // TCP only
        return Parse::bad;
    // The port is sent high byte first: 0x01 0xBB is 443.
    target->port = qFromBigEndian<quint16>(buffer.constData() + at + 1);
    const int type = quint8(buffer.at(at + 3));
    at += 4;
    // Without add-ons the address starts at 22, so the header is 26 bytes long for IPv4, 32 for
    // the name "localhost" (1 + 9) and 38 for IPv6.
    if (type == 1) {
        if (!need(4))
            return Parse::incomplete;
        target->host = QHostAddress(qFromBigEndian<quint32>(buffer.constData() + at)).toString();
        at += 4;
    } else if (type == 2) {
        if (!need(1))
            return Parse::incomplete;
        const int length = quint8(buffer.at(at));
        if (!need(1 + length))
            return Parse::incomplete;
        target->host = QString::fromLatin1(buffer.mid(at + 1, length));
        at += 1 + length;
    } else if (type == 3) {
        if (!need(16))
            return Parse::incomplete;
        Q_IPV6ADDR address;
        memcpy(address.c, buffer.constData() + at, 16);
        target->host = QHostAddress(address).toString();
        at += 16;
    } else {
        return Parse::bad;
    }
    // Tells the caller where the payload begins.
    target->headerSize = at;
    return Parse::done;
}

bool onLoopback(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Any other name does not parse as an address, stays null and is refused without a lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

VlessTestServer::VlessTestServer(QObject *parent)
    : QObject(parent), _userId(QUuid::fromString(QLatin1String(kUserId)).toRfc4122()) {
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, &VlessTestServer::accept);
}

void VlessTestServer::accept() {
    while (QTcpSocket *client = _server.nextPendingConnection()) {
        ++_connections;
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // The mode is looked at once per connection, so a later change leaves clients already
        // accepted as they are.
        if (_mode == Mode::blackHole) {
            // Reading on keeps the client's writes from stalling, so it sees a server that takes
            // everything and stays silent.
            connect(client, &QTcpSocket::readyRead, client, [client] { client->readAll(); });
            continue;
        }
        auto *buffer = new QByteArray();
        // Ties the buffer's life to the client, whichever way the connection ends.
        connect(client, &QObject::destroyed, [buffer] { delete buffer; });
        // The handler has to disconnect itself, but its connection exists only after connect()
        // returns; the shared holder is filled then and read later.
        auto header = std::make_shared<QMetaObject::Connection>();
        *header = connect(client, &QTcpSocket::readyRead, client, [this, client, buffer, header] {
            *buffer += client->readAll();
            Target target;
            const Parse parsed = parseHeader(*buffer, _userId, &target);
            if (parsed == Parse::incomplete)
                return;
            // From here on the bytes are payload. Left connected, this handler would take them and
            // parse the header again.
            QObject::disconnect(*header);
            if (parsed == Parse::bad || !onLoopback(target.host)) {
                client->abort();
                return;
            }
            ++_relayed;
            auto *upstream = new QTcpSocket(client);
            // Payload that came along with the header; it is kept until the upstream can take it.
            const QByteArray early = buffer->mid(target.headerSize);
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, early] {
                // The reply waits for the destination, so a client whose destination fails is
                // closed without one.
                client->write(QByteArray("\x00\x00", 2));
                // These bytes came first, so they are written before anything the client has sent
                // since.
                if (!early.isEmpty())
                    upstream->write(early);
                connect(client, &QTcpSocket::readyRead, upstream,
                        [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QTcpSocket::readyRead, client,
                        [client, upstream] { client->write(upstream->readAll()); });
                // While the upstream was connecting nobody read from the client, and the readyRead
                // for those bytes has passed, so they are fetched here.
                if (client->bytesAvailable() > 0)
                    upstream->write(client->readAll());
            });
            connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
                // Passes on the last bytes before the client is closed.
                client->write(upstream->readAll());
                client->disconnectFromHost();
            });
            connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream] {
                // A failed connection attempt emits no disconnected, so the client is closed here.
                // An error while still connected is left to the disconnected handler above.
                if (upstream->state() != QAbstractSocket::ConnectedState)
                    client->disconnectFromHost();
            });
            connect(client, &QTcpSocket::disconnected, upstream,
                    [upstream] { upstream->disconnectFromHost(); });
            upstream->connectToHost(target.host, target.port);
        });
    }
}
