#include "support/test_http_server.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// Parses a complete request out of buffer; false while more bytes are needed.
bool parseRequest(const QByteArray &buffer, TestHttpServer::Request &request) {
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.headers.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() - (headerEnd + 4) < length)
        return false;
    request.body = buffer.mid(headerEnd + 4, length);
    return true;
}

} // namespace

QString TestHttpServer::Request::path() const {
    return QUrl::fromEncoded("http://h" + target).path();
}

QString TestHttpServer::Request::queryValue(const QString &key) const {
    return QUrlQuery(QUrl::fromEncoded("http://h" + target)).queryItemValue(key, QUrl::FullyDecoded);
}

TestHttpServer::TestHttpServer(Handler handler, QObject *parent)
    : QObject(parent), _handler(std::move(handler)) {
    connect(&_server, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
    _server.listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery));
}

void TestHttpServer::onConnection() {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            Request request;
            if (!parseRequest(*buffer, request))
                return;
            buffer->clear();
            _requests.append(request);
            const Response response = _handler ? _handler(request) : Response{};
            auto answer = [socket, response] {
                if (response.closeWithoutAnswer) {
                    socket->abort();
                    return;
                }
                QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                                  reasonPhrase(response.status) + "\r\n";
                for (const auto &[name, value] : response.headers)
                    head += name + ": " + value + "\r\n";
                if (!response.omitContentLength)
                    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
                head += "Connection: close\r\n\r\n";
                socket->write(head + response.body);
                socket->disconnectFromHost();
            };
            if (response.delayMs > 0)
                QTimer::singleShot(response.delayMs, socket, answer);
            else
                answer();
        });
    }
}
