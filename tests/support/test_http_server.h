#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

// A small HTTP/1.1 server on a free loopback port for one test. It records every request and
// answers each one from the handler (one request per connection; the connection is closed after
// the answer).
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                 // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names lower-cased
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
    };

    using Handler = std::function<Response(const Request &)>;

    explicit TestHttpServer(Handler handler = {}, QObject *parent = nullptr);

    void setHandler(Handler handler) { _handler = std::move(handler); }
    quint16 port() const { return _server.serverPort(); }
    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    const QList<Request> &requests() const { return _requests; }

private:
    void onConnection();

    QTcpServer _server;
    Handler _handler;
    QList<Request> _requests;
};
