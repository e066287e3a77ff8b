#pragma once

#include "local_http.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QSslSocket;

// Writes a streamed body on a connection whose head has been written: one piece per timer tick,
// or, without a pause, as fast as the client reads. Never more than a bounded backlog waits in the
// socket, so an endless body costs no memory. When the body is complete the connection closes
// (after the last byte has gone out); a client that goes away ends it too. Lives as a child of
// the socket and goes with it.
class BodyStreamWriter : public QObject {
    Q_OBJECT
public:
    BodyStreamWriter(QSslSocket *socket, const LocalBodyStream &stream);

    void start();
    // Still writing to a connected client.
    bool isActive() const;
    qint64 bytesWritten() const { return _written; }

private:
    void pump();
    void writePiece();
    bool complete() const;
    qint64 backlog() const;

    QSslSocket *_socket;
    LocalBodyStream _stream;
    QByteArray _filler;
    QTimer _pause;
    qint64 _written = 0;
    bool _finished = false;
};
