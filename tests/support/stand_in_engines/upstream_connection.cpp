/*
 * Runs an outbound stream from dialling to close, as a small state machine driven by socket
 * signals. open() picks the hop and connects, onConnected() sends the greeting, and onReadyRead()
 * feeds _pending to the subclass until the handshake is done. After that the bytes stay in the
 * socket until readPayload() takes them. _established and _handshakeDone are separate because a
 * protocol may send payload before its response header has arrived.
 */
#include "upstream_connection.h"

namespace {
constexpr int kConnectTimeoutMs = 10000;
// A full buffer stops reading from the network, so a slow reader holds back the peer instead of
// growing memory.
constexpr qint64 kReadBufferSize = 256 * 1024;
} // namespace

UpstreamConnection::UpstreamConnection(QObject *parent) : QObject(parent) {
    _socket.setReadBufferSize(kReadBufferSize);
    _connectTimer.setSingleShot(true);
    connect(&_connectTimer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("dial tcp %1: i/o timeout").arg(_hop.toString())); });
    connect(&_socket, &QTcpSocket::connected, this, &UpstreamConnection::onConnected);
    connect(&_socket, &QTcpSocket::readyRead, this, &UpstreamConnection::onReadyRead);
    connect(&_socket, &QTcpSocket::bytesWritten, this, [this] {
        // Bytes written before this point belong to the handshake and aren't reported as payload.
        if (_established)
            emit payloadWritten();
    });
    connect(&_socket, &QTcpSocket::disconnected, this, &UpstreamConnection::onDisconnected);
    connect(&_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // reported through disconnected()
        if (!_established)
            fail(QStringLiteral("dial tcp %1: %2").arg(_hop.toString(), _socket.errorString()));
        else
            onDisconnected();
    });
}

void UpstreamConnection::open(const Destination &target) {
    _target = target;
    _hop = nextHop(target);
    // The final target is checked even when only a proxy hop is dialled, so a proxy isn't asked
    // for a host outside this machine.
    if (!loopbackAddressOf(target.host)) {
        // Deferred so that the caller sees the failure after open() returned, like any other.
        QMetaObject::invokeMethod(
            this, [this] { fail(notOnThisMachine(_target.host)); }, Qt::QueuedConnection);
        return;
    }
    const std::optional<QHostAddress> hop = loopbackAddressOf(_hop.host);
    if (!hop) {
        QMetaObject::invokeMethod(
            this, [this] { fail(notOnThisMachine(_hop.host)); }, Qt::QueuedConnection);
        return;
    }
    _connectTimer.start(kConnectTimeoutMs);
    _socket.connectToHost(*hop, _hop.port);
}

void UpstreamConnection::write(const QByteArray &payload) {
    if (!_failed && !payload.isEmpty())
        _socket.write(payload);
}

qint64 UpstreamConnection::bytesToWrite() const {
    return _socket.bytesToWrite();
}

qint64 UpstreamConnection::payloadAvailable() const {
    return _handshakeDone ? _pending.size() + _socket.bytesAvailable() : 0;
}

QByteArray UpstreamConnection::readPayload(qint64 maxSize) {
    if (!_handshakeDone)
        return {};
    // Bytes that arrived along with the handshake come first, to keep the stream in order. A chunk
    // may therefore be shorter than maxSize while the socket holds more.
    if (!_pending.isEmpty()) {
        QByteArray chunk = _pending.left(maxSize);
        _pending.remove(0, chunk.size());
        return chunk;
    }
    return _socket.read(maxSize);
}

void UpstreamConnection::closeAfterWriting() {
    // Otherwise a dial still under way could report a timeout after the owner has closed.
    _connectTimer.stop();
    if (_socket.state() == QAbstractSocket::UnconnectedState)
        return;
    _socket.disconnectFromHost();
}

void UpstreamConnection::sendProtocolBytes(const QByteArray &bytes) {
    _socket.write(bytes);
}

void UpstreamConnection::onConnected() {
    _connectTimer.stop();
    _socket.write(greeting(_target));
    if (readyAfterGreeting()) {
        QString ignored;
        // _pending is still empty here. A protocol without a response header can return done at
        // once; VLESS returns needMore, so uploads start while the header is still awaited.
        _handshakeDone = consumeIncoming(_pending, &ignored) == Handshake::done;
        _established = true;
        emit established();
    }
}

void UpstreamConnection::onReadyRead() {
    if (_failed)
        return;
    if (_handshakeDone) {
        emit payloadReady();
        return;
    }
    _pending.append(_socket.readAll());
    QString error;
    switch (consumeIncoming(_pending, &error)) {
    case Handshake::needMore:
        return;
    case Handshake::failed:
        fail(error);
        return;
    case Handshake::done:
        _handshakeDone = true;
        // Already true for protocols that are ready after the greeting, so established() isn't
        // emitted twice.
        if (!_established) {
            _established = true;
            emit established();
        }
        // Payload that came with the last handshake bytes needs its own signal, as no further
        // readyRead may follow.
        if (!_pending.isEmpty() || _socket.bytesAvailable() > 0)
            emit payloadReady();
        return;
    }
}

void UpstreamConnection::onDisconnected() {
    // A socket error and the disconnect after it can both lead here; the flags let just one
    // through.
    if (_finished || _failed)
        return;
    if (!_established) {
        fail(QStringLiteral("connection to %1 closed during the handshake").arg(_hop.toString()));
        return;
    }
    if (!_handshakeDone) {
        // A peer that closes before completing its response header sent no payload at all.
        _handshakeDone = true;
        // What is left is part of a header, which must not be read as payload.
        _pending.clear();
    }
    // Bytes already received stay readable through readPayload() after finished().
    _finished = true;
    emit finished();
}

void UpstreamConnection::fail(const QString &reason) {
    if (_failed || _finished)
        return;
    _connectTimer.stop();
    // Set before abort(), which can emit disconnected() right away and would otherwise re-enter
    // through onDisconnected().
    _failed = true;
    _socket.abort();
    // Once established, a failure looks like an ordinary end to the owner and the reason is
    // dropped.
    if (_established) {
        _finished = true;
        emit finished();
    } else {
        emit failed(reason);
    }
}
