#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

class QSslSocket;

// Writes the rest of a body on a connection whose head has been written, a piece at a time as
// `more` gives them: after a pause between two pieces, or, without one, as fast as the client
// reads. Never more than a bounded backlog waits in the socket, so an endless body costs no
// memory. The empty piece ends the body and closes the connection (after the last byte has gone
// out); a client that goes away ends it too. Lives as a child of the socket and goes with it.
class BodyStreamWriter : public QObject {
    Q_OBJECT
public:
    BodyStreamWriter(QSslSocket *socket, std::function<QByteArray()> more, int intervalMs);

    void start();
    // Still writing to a connected client.
    bool isActive() const;
    qint64 bytesWritten() const { return _written; }

private:
    void pump();
    qint64 backlog() const;

    QSslSocket *_socket;
    std::function<QByteArray()> _more;
    int _intervalMs;
    // Asked for ahead of time, so that the end of the body closes the connection at once rather
    // than one pause later.
    QByteArray _next;
    QTimer _pause;
    qint64 _written = 0;
    bool _finished = false;
};
