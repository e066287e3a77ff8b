#pragma once

#include "core/common/timed_waiter.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QAbstractSocket;

// Collects what arrives on a connected socket (plain, or a TLS socket after its handshake) so that
// a measurement can take an answer's head up to its blank line, then a known number of body
// bytes, each within a time limit. It listens from its creation until pause(); an error does not
// end the listening, only the end of the connection does. The socket must outlive the reader.
class SocketReader : public QObject {
public:
    explicit SocketReader(QAbstractSocket *socket);
    ~SocketReader() override;

    // The bytes before the first CR LF CR LF, decoded as UTF-8 (malformed sequences replaced),
    // with the sequence removed; bytes after it stay for the body. None when the socket ends or
    // fails first, or when the limit runs out.
    QCoro::Task<std::optional<QString>> readHead(std::chrono::microseconds limit);
    // Consumes count bytes; false when the socket ends or fails, or the limit runs out, first.
    QCoro::Task<bool> discard(qint64 count, std::chrono::microseconds limit);
    // Stops listening: another reader takes over the socket (after the TLS handshake).
    void pause();

    bool done() const { return _done; }
    const std::optional<QString> &error() const { return _error; }
    qsizetype buffered() const { return _buffer.size(); }

private:
    // True when data, an error or the end arrived within the limit.
    QCoro::Task<bool> _wait(std::chrono::microseconds limit);
    void _signal();
    void _take();

    QAbstractSocket *_socket;
    QByteArray _buffer;
    std::unique_ptr<TimedWaiter> _waiter;
    bool _done = false;
    std::optional<QString> _error;
    QList<QMetaObject::Connection> _subscription;
};
