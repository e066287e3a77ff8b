#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>

// A small HTTP/1.1 server on a free loopback port for one test. It records every request and
// answers each one from the handler (one request per connection; the connection is closed after
// the answer). Given a TLS configuration it serves HTTPS instead.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                               // path and query as sent
        QMap<QByteArray, QByteArray> headers;            // names lower-cased
        QList<QPair<QByteArray, QByteArray>> rawHeaders; // as sent, in order
        QByteArray body;

        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
        QString path() const;
        QString queryValue(const QString &key) const;
    };

    struct Response {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;                 // wait before answering
        bool closeWithoutAnswer = false; // drop the connection instead
        bool omitContentLength = false;  // end the body by closing the connection

        // Written as it is in place of the answer (a broken or cut-off head), then the connection
        // closes.
        QByteArray rawAnswer;

        // A body sent in pieces (body is then ignored): the head and the first piece at once,
        // each further piece chunkDelayMs after the previous one.
        QList<QByteArray> chunks;
        int chunkDelayMs = 0;
        bool chunkedEncoding = false; // "Transfer-Encoding: chunked" in place of Content-Length
        bool dropAfterChunks = false; // reset the connection after the last piece, body unfinished
    };

    using Handler = std::function<Response(const Request &)>;

    explicit TestHttpServer(Handler handler = {}, QObject *parent = nullptr);
    // HTTPS with the given local certificate and key.
    TestHttpServer(const QSslConfiguration &tls, Handler handler, QObject *parent = nullptr);

    void setHandler(Handler handler) { _handler = std::move(handler); }
    quint16 port() const { return _server->serverPort(); }
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    const QList<Request> &requests() const { return _requests; }

private:
    void onConnection();
    void serve(QTcpSocket *socket);

    std::unique_ptr<QTcpServer> _server;
    bool _tls = false;
    Handler _handler;
    QList<Request> _requests;
};
