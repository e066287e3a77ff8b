/*
 * Answers HTTP requests on one listening port with a fixed JSON body, choosing between 200 and 401
 * by the bearer token. Each accepted socket gathers bytes in its own buffer until the blank line
 * that ends the header, gets one answer and is closed. A timer bounds the life of each connection.
 */
#include "clash_api_stub.h"

#include "listen_error.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr int kMaxHeader = 16 * 1024;
constexpr int kRequestTimeoutMs = 5000;

QByteArray answer(int status, const QByteArray &reason, const QByteArray &body) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

ClashApiStub::ClashApiStub(QHostAddress listen, quint16 port, QString secret, QObject *parent)
    : QObject(parent), _listen(std::move(listen)), _port(port), _secret(secret.toUtf8()) {
    connect(&_server, &QTcpServer::newConnection, this, &ClashApiStub::onConnection);
}

bool ClashApiStub::open(QString *error) {
    if (_server.listen(_listen, _port))
        return true;
    *error = listenError(QStringLiteral("tcp"), _listen, _port, _server.serverError(), _server.errorString());
    return false;
}

void ClashApiStub::onConnection() {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context, so the call is dropped if the socket is destroyed
        // first.
        QTimer::singleShot(kRequestTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // The header may arrive in several pieces, so the buffer must outlive a single readyRead;
        // it is freed together with the socket.
        auto *buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int end = buffer->indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer->size() > kMaxHeader)
                    socket->abort();
                return;
            }
            // An empty secret lets every request through.
            bool authorised = _secret.isEmpty();
            // Splitting at the line feed leaves a carriage return on each line, which trimmed()
            // removes before the token is compared.
            for (const QByteArray &line : buffer->left(end).split('\n')) {
                const int colon = line.indexOf(':');
                if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization" &&
                    line.mid(colon + 1).trimmed() == "Bearer " + _secret)
                    authorised = true;
            }
            socket->write(authorised ? answer(200, "OK", "{\"hello\":\"clash\"}")
                                     : answer(401, "Unauthorized", "{\"message\":\"Unauthorized\"}"));
            // Closes only after the pending answer has been written, unlike abort(), which would
            // discard it.
            socket->disconnectFromHost();
            buffer->clear();
        });
    }
}
