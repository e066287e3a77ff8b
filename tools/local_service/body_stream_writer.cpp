#include "body_stream_writer.h"

#include <QSslSocket>

namespace {

// Bytes allowed to wait in the socket before writing stops until the client has read some. Kept
// small so that a client that stops reading has been sent little more than it took in: tests
// measure how far past a limit a download went.
constexpr qint64 kBacklogLimit = 64 * 1024;

} // namespace

BodyStreamWriter::BodyStreamWriter(QSslSocket *socket, std::function<QByteArray()> more, int intervalMs)
    : QObject(socket), _socket(socket), _more(std::move(more)), _intervalMs(intervalMs) {
    _pause.setSingleShot(true);
    connect(&_pause, &QTimer::timeout, this, &BodyStreamWriter::pump);
    // The client has taken bytes: a writer held back by the backlog goes on (a pause that is
    // running keeps its own time).
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] {
        if (!_pause.isActive())
            pump();
    });
}

void BodyStreamWriter::start() {
    _next = _more();
    pump();
}

bool BodyStreamWriter::isActive() const {
    return !_finished && _socket->state() == QAbstractSocket::ConnectedState;
}

void BodyStreamWriter::pump() {
    if (!isActive())
        return;
    for (;;) {
        if (_next.isEmpty()) {
            _finished = true;
            // Closes once everything written has gone out; short of an announced length the
            // client sees a transfer that broke off.
            _socket->disconnectFromHost();
            return;
        }
        if (backlog() >= kBacklogLimit)
            return;
        _socket->write(_next);
        _written += _next.size();
        _next = _more();
        if (_intervalMs > 0 && !_next.isEmpty()) {
            _pause.start(_intervalMs);
            return;
        }
    }
}

qint64 BodyStreamWriter::backlog() const {
    return _socket->bytesToWrite() + _socket->encryptedBytesToWrite();
}
