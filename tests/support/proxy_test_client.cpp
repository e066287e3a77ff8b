/*
 * Plays the client of a SOCKS5 or HTTP proxy on the local host over plain sockets. The connecting
 * functions hand back their socket even when a step failed, so the caller must check its state and
 * the reply code or status line. Waiting goes through QTest::qWaitFor, which keeps events running,
 * so a server in the same thread can answer. Each step gets the full timeout, so a call with
 * several steps can last longer than timeoutMs.
 */
#include "support/proxy_test_client.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTest>

namespace proxy_test_client {

namespace {

// A refused connection falls back to the unconnected state and ends the wait early. After a
// timeout the socket may still be connecting, so callers test for the connected state.
std::unique_ptr<QTcpSocket> connectTo(quint16 port, int timeoutMs) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    (void)QTest::qWaitFor(
        [&] {
            return socket->state() == QAbstractSocket::ConnectedState ||
                   socket->state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    return socket;
}

// Bytes beyond size stay in buffer for the next call, so one handshake must use one buffer: with
// 10 bytes there and size 4, it gives 4 and keeps 6. A shorter result means a timeout or a closed
// connection.
QByteArray readAtLeast(QTcpSocket &socket, QByteArray &buffer, int size, int timeoutMs) {
    (void)QTest::qWaitFor(
        [&] {
            buffer += socket.readAll();
            return buffer.size() >= size || socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    buffer += socket.readAll();
    const QByteArray taken = buffer.left(size);
    buffer.remove(0, taken.size());
    return taken;
}

} // namespace

bool waitUntilListening(quint16 port, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // A new socket for each try, since the server may not have opened its port yet.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        (void)QTest::qWaitFor(
            [&] {
                return probe.state() == QAbstractSocket::ConnectedState ||
                       probe.state() == QAbstractSocket::UnconnectedState;
            },
            1000);
        if (probe.state() == QAbstractSocket::ConnectedState)
            return true;
        QTest::qWait(50);
    }
    return false;
}

std::unique_ptr<QTcpSocket> socks5Connect(quint16 proxyPort, const QString &host, quint16 port,
                                          int *replyCode, int timeoutMs) {
    *replyCode = -1;
    std::unique_ptr<QTcpSocket> socket = connectTo(proxyPort, timeoutMs);
    if (socket->state() != QAbstractSocket::ConnectedState)
        return socket;
    // Version 5, one method offered, method 0 (no authentication). The explicit length is needed
    // because the bytes include a NUL.
    socket->write(QByteArray("\x05\x01\x00", 3));
    QByteArray buffer;
    if (readAtLeast(*socket, buffer, 2, timeoutMs) != QByteArray("\x05\x00", 2))
        return socket;
    QByteArray request("\x05\x01\x00", 3);
    QHostAddress address;
    // An IPv4 address goes as four bytes (type 1); other text goes as a name (type 3) for the
    // proxy to resolve, with its length in one byte, so at most 255 bytes.
    if (address.setAddress(host) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        request += char(1);
        for (int shift = 24; shift >= 0; shift -= 8)
            request += char((v4 >> shift) & 0xff);
    } else {
        request += char(3);
        request += char(host.toUtf8().size());
        request += host.toUtf8();
    }
    // High byte first: port 8080 is sent as 1F 90.
    request += char(port >> 8);
    request += char(port & 0xff);
    socket->write(request);
    const QByteArray head = readAtLeast(*socket, buffer, 4, timeoutMs);
    if (head.size() < 4)
        return socket;
    *replyCode = quint8(head.at(1));
    // The reply ends with an address and a two-byte port, read here so they are not taken for
    // tunnel data: 6 bytes for IPv4, 18 for IPv6. A name carries its own length byte, which is
    // read first.
    const int rest = head.at(3) == 1 ? 4 + 2 : head.at(3) == 4 ? 16 + 2 : -1;
    if (rest > 0)
        readAtLeast(*socket, buffer, rest, timeoutMs);
    else if (head.at(3) == 3)
        readAtLeast(*socket, buffer, quint8(readAtLeast(*socket, buffer, 1, timeoutMs).at(0)) + 2, timeoutMs);
    return socket;
}

std::unique_ptr<QTcpSocket> httpConnect(quint16 proxyPort, const QString &authority, QByteArray *statusLine,
                                        int timeoutMs) {
    statusLine->clear();
    std::unique_ptr<QTcpSocket> socket = connectTo(proxyPort, timeoutMs);
    if (socket->state() != QAbstractSocket::ConnectedState)
        return socket;
    socket->write("CONNECT " + authority.toUtf8() + " HTTP/1.1\r\nHost: " + authority.toUtf8() + "\r\n\r\n");
    QByteArray buffer;
    (void)QTest::qWaitFor(
        [&] {
            buffer += socket->read(1); // byte by byte: nothing after the blank line may be taken
            return buffer.endsWith("\r\n\r\n") || socket->state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    *statusLine = buffer.left(buffer.indexOf("\r\n"));
    return socket;
}

// Reads until the peer closes or the time is up and gives whatever came, so a connection kept open
// costs the whole timeout. An empty request only listens.
QByteArray exchange(QTcpSocket &socket, const QByteArray &request, int timeoutMs) {
    if (!request.isEmpty())
        socket.write(request);
    QByteArray received;
    (void)QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    received += socket.readAll();
    return received;
}

QByteArray httpGetThroughProxy(quint16 proxyPort, const QString &url, int timeoutMs) {
    std::unique_ptr<QTcpSocket> socket = connectTo(proxyPort, timeoutMs);
    if (socket->state() != QAbstractSocket::ConnectedState)
        return {};
    const QUrl parsed(url);
    // A proxy needs the whole URL in the request line, where getRequest puts just the path.
    return exchange(*socket,
                    "GET " + url.toUtf8() + " HTTP/1.1\r\nHost: " + parsed.authority().toUtf8() +
                        "\r\nProxy-Connection: keep-alive\r\n\r\n",
                    timeoutMs);
}

// Asking the server to close is what lets exchange finish before its timeout.
QByteArray getRequest(const QString &host, const QString &path) {
    return "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: " + host.toUtf8() + "\r\nConnection: close\r\n\r\n";
}

QByteArray bodyOf(const QByteArray &answer) {
    // Without a blank line the headers are incomplete, and the result is empty, just as for an
    // empty body.
    const int end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

} // namespace proxy_test_client
