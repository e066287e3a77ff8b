/*
 * Socket signals append to one buffer and wake the coroutine that is waiting, if there is one.
 * readHead and discard take from the front of that buffer and wait only when it does not hold
 * enough. What one call leaves behind serves the next, so the head has to be read before the body
 * is discarded.
 */
#include "core/vpn/socket_reader.h"

#include <QAbstractSocket>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

const QByteArray kHeadEnd = QByteArrayLiteral("\r\n\r\n");

// Negative once the limit has passed; callers treat anything under one microsecond as run out.
microseconds left(microseconds limit, Clock::time_point start) {
    return limit - std::chrono::duration_cast<microseconds>(Clock::now() - start);
}

} // namespace

SocketReader::SocketReader(QAbstractSocket *socket) : _socket(socket) {
    _subscription.append(connect(socket, &QIODevice::readyRead, this, [this] {
        _take();
        _signal();
    }));
    _subscription.append(connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
        _take();
        // The first error text is kept; a later error still wakes the waiter.
        if (!_error)
            _error = _socket->errorString();
        _signal();
    }));
    _subscription.append(connect(socket, &QAbstractSocket::disconnected, this, [this] {
        _take();
        _done = true;
        _signal();
    }));
    // Whatever arrived before this reader was made belongs to it too.
    _take();
    // A socket that has already ended may not signal it again, and without this a read would wait
    // out its whole limit.
    if (socket->state() != QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
        _done = true;
}

SocketReader::~SocketReader() {
    pause();
}

void SocketReader::pause() {
    for (const QMetaObject::Connection &connection : std::as_const(_subscription))
        disconnect(connection);
    _subscription.clear();
}

void SocketReader::_take() {
    if (_socket->bytesAvailable() > 0)
        _buffer.append(_socket->readAll());
}

void SocketReader::_signal() {
    if (_waiter)
        _waiter->complete();
}

QCoro::Task<bool> SocketReader::_wait(microseconds limit) {
    if (!_waiter)
        _waiter = std::make_unique<TimedWaiter>();
    TimedWaiter *const waiter = _waiter.get();
    // Unguarded: the waiter is this reader's own, and a waiter that ends resumes nobody.
    const bool arrived = co_await waiter->wait(limit);
    if (_waiter.get() == waiter)
        _waiter.reset();
    co_return arrived;
}

QCoro::Task<std::optional<QString>> SocketReader::readHead(microseconds limit) {
    const Clock::time_point start = Clock::now();
    qsizetype end = -1;
    // The buffer is searched before the end or an error is looked at, so a complete head is still
    // returned after the connection has closed.
    while ((end = _buffer.indexOf(kHeadEnd)) < 0) {
        if (_done || _error)
            co_return std::nullopt;
        // The limit spans the whole call: with 5 s allowed and 2 s gone, the next wait gets at
        // most 3 s.
        const microseconds remaining = left(limit, start);
        if (remaining < microseconds(1))
            co_return std::nullopt;
        // Unguarded: the reader's own wait, which its end takes with it.
        if (!co_await _wait(remaining))
            co_return std::nullopt;
    }
    QString head = QString::fromUtf8(_buffer.constData(), end);
    _buffer.remove(0, end + kHeadEnd.size());
    co_return head;
}

QCoro::Task<bool> SocketReader::discard(qint64 count, microseconds limit) {
    const Clock::time_point start = Clock::now();
    while (count > 0) {
        // With count 1000 and 600 bytes buffered, 600 go now and 400 are waited for. Bytes taken
        // before a failure stay consumed.
        if (!_buffer.isEmpty()) {
            const qsizetype taken = qsizetype(std::min<qint64>(count, _buffer.size()));
            _buffer.remove(0, taken);
            count -= taken;
            continue;
        }
        if (_done || _error)
            co_return false;
        const microseconds remaining = left(limit, start);
        if (remaining < microseconds(1))
            co_return false;
        // Unguarded: the reader's own wait, which its end takes with it.
        if (!co_await _wait(remaining))
            co_return false;
    }
    co_return true;
}
