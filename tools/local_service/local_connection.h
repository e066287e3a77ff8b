#pragma once

#include "http_request_reader.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QSslSocket;

// The requests arriving on one connection of the local service, read one at a time. After an
// answer that keeps the connection alive, expectNextRequest() reads the next one (bytes the client
// sent early included); otherwise the connection carries one request. A connection that leaves a
// request unfinished for the idle limit is closed. Lives as a child of the socket and goes with it.
class LocalConnection : public QObject {
    Q_OBJECT
public:
    explicit LocalConnection(QSslSocket *socket, int idleTimeoutMs);

    void expectNextRequest();

signals:
    void requestReady(const LocalRequest &request);
    // The bytes are no request; the status is the answer to give before closing.
    void requestInvalid(int status);

private:
    void take(const QByteArray &bytes);
    void settle(HttpRequestReader::State state);

    QSslSocket *_socket;
    HttpRequestReader _reader;
    QByteArray _early; // arrived while the last request waited for its answer
    QTimer _idle;
};
