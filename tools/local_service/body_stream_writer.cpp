#include "body_stream_writer.h"

#include <QSslSocket>

#include <algorithm>

namespace {

// Bytes allowed to wait in the socket before writing stops until the client has read some.
constexpr qint64 kBacklogLimit = 1024 * 1024;

} // namespace

BodyStreamWriter::BodyStreamWriter(QSslSocket *socket, const LocalBodyStream &stream)
    : QObject(socket), _socket(socket), _stream(stream),
      _filler(int(std::max<qint64>(1, stream.chunkBytes)), '0') {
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
    pump();
}

bool BodyStreamWriter::isActive() const {
    return !_finished && _socket->state() == QAbstractSocket::ConnectedState;
}

void BodyStreamWriter::pump() {
    if (!isActive())
        return;
    for (;;) {
        if (complete()) {
            _finished = true;
            // Closes once everything written has gone out; short of an announced length the
            // client sees a transfer that broke off.
            _socket->disconnectFromHost();
            return;
        }
        if (backlog() >= kBacklogLimit)
            return;
        writePiece();
        if (_stream.intervalMs > 0 && !complete()) {
            _pause.start(_stream.intervalMs);
            return;
        }
    }
}

void BodyStreamWriter::writePiece() {
    qint64 size = _filler.size();
    if (_stream.bytes)
        size = std::min(size, *_stream.bytes - _written);
    _socket->write(_filler.constData(), size);
    _written += size;
}

bool BodyStreamWriter::complete() const {
    return _stream.bytes && _written >= *_stream.bytes;
}

qint64 BodyStreamWriter::backlog() const {
    return _socket->bytesToWrite() + _socket->encryptedBytesToWrite();
}
