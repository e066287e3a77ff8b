/*
 * Turns the bytes of a socket into recorded requests and the handler's Response into bytes. Both
 * constructors lead ready connections to onConnection(), which hands each socket to serve(). There
 * the incoming bytes gather in a buffer until parseRequest() finds a whole request, which is
 * recorded before the handler runs. The answer follows at once or from a timer, and writePieces()
 * carries on a body sent in pieces. All of it is driven by signals and timers, so a test must keep
 * its event loop running to get an answer.
 */
#include "support/test_http_server.h"

#include <QSslServer>
#include <QSslSocket>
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
    // Any other status still gets a phrase, so the status line keeps its three parts.
    default: return "Status";
    }
}

// Parses a complete request out of buffer; false while more bytes are needed.
bool parseRequest(const QByteArray &buffer, TestHttpServer::Request &request) {
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    // Splitting at the line feed leaves a carriage return at the end of most lines; the trimmed()
    // calls below take it off.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // value() gives an empty string for a part that is not there, so a short request line leaves
    // method or target empty instead of reading out of range.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.headers.clear();
    request.rawHeaders.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0) {
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            // A header sent twice keeps only its last value here, while rawHeaders below keeps
            // both.
            request.headers.insert(name.toLower(), value);
            request.rawHeaders.append({name, value});
        }
    }
    // A missing or unreadable length counts as 0. With headerEnd at 60 and a length of 5, the
    // request is complete once the buffer holds 60 + 4 + 5 = 69 bytes.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() - (headerEnd + 4) < length)
        return false;
    request.body = buffer.mid(headerEnd + 4, length);
    return true;
}

} // namespace

QString TestHttpServer::Request::path() const {
    // The target has no scheme or host, so a placeholder is put in front to let QUrl split it.
    // "/a%20b?x=1" gives "/a b".
    return QUrl::fromEncoded("http://h" + target).path();
}

QString TestHttpServer::Request::queryValue(const QString &key) const {
    // Percent escapes are decoded but a plus sign stays a plus sign. A key that is missing gives
    // an empty string.
    return QUrlQuery(QUrl::fromEncoded("http://h" + target)).queryItemValue(key, QUrl::FullyDecoded);
}

TestHttpServer::TestHttpServer(Handler handler, QObject *parent)
    : QObject(parent), _server(std::make_unique<QTcpServer>()), _handler(std::move(handler)) {
    connect(_server.get(), &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
    // Port 0 lets the system pick a free port, which port() then reports.
    _server->listen(QHostAddress::LocalHost, 0);
}

TestHttpServer::TestHttpServer(const QSslConfiguration &tls, Handler handler, QObject *parent)
    : QObject(parent), _tls(true), _handler(std::move(handler)) {
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A connection is handed over only once its handshake has finished.
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &TestHttpServer::onConnection);
    // The move changes only the owner; the server object stays the same, so the connection made
    // above still holds.
    _server = std::move(server);
    _server->listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(pathAndQuery));
}

void TestHttpServer::onConnection() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket *socket = _server->nextPendingConnection())
        serve(socket);
}

namespace {

QByteArray chunkFrame(const QByteArray &piece) {
    // The size is written in hexadecimal and counts the piece alone: 12 bytes are announced as
    // "c".
    return QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
}

// Writes pieces[index...] one after another, delayMs apart, then ends or drops the connection.
void writePieces(QTcpSocket *socket, const TestHttpServer::Response &response, qsizetype index) {
    if (index < response.chunks.size()) {
        const QByteArray &piece = response.chunks[index];
        socket->write(response.chunkedEncoding ? chunkFrame(piece) : piece);
        // Pushes the piece towards the network now, so that it does not wait to be joined with the
        // next one.
        socket->flush();
        if (index + 1 < response.chunks.size()) {
            // The socket is the timer's context, so a client that leaves early cancels the
            // remaining pieces. The response is captured by copy because the caller's may be gone
            // by then.
            QTimer::singleShot(response.chunkDelayMs, socket,
                               [socket, response, index] { writePieces(socket, response, index + 1); });
            return;
        }
    }
    if (response.dropAfterChunks) {
        // abort() throws away unsent bytes, so the short wait gives the last piece time to leave
        // first.
        QTimer::singleShot(50, socket, [socket] { socket->abort(); });
        return;
    }
    // A chunk of size zero marks the regular end of a chunked body.
    if (response.chunkedEncoding)
        socket->write("0\r\n\r\n");
    // Closes only after the bytes still waiting have been written.
    socket->disconnectFromHost();
}

} // namespace

void TestHttpServer::serve(QTcpSocket *socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Shared because the callback is copied into the signal connection and perhaps into a timer,
    // and the copies must fill the same buffer.
    auto buffer = std::make_shared<QByteArray>();
    const auto onReadable = [this, socket, buffer] {
        buffer->append(socket->readAll());
        Request request;
        if (!parseRequest(*buffer, request))
            return;
        // Without this, further bytes from the client would make the same request parse, and be
        // recorded, again.
        buffer->clear();
        _requests.append(request);
        const Response response = _handler ? _handler(request) : Response{};
        // Holds its own copy of the response, since with a delay it runs after this callback has
        // returned. The checks go from strongest to weakest: closing without an answer wins over
        // rawAnswer, which wins over a regular answer.
        auto answer = [socket, response] {
            if (response.closeWithoutAnswer) {
                socket->abort();
                return;
            }
            if (!response.rawAnswer.isEmpty()) {
                socket->write(response.rawAnswer);
                socket->disconnectFromHost();
                return;
            }
            const bool pieces = !response.chunks.isEmpty();
            qsizetype length = response.body.size();
            if (pieces) {
                length = 0;
                for (const QByteArray &piece : response.chunks)
                    length += piece.size();
                // Pieces of 3 and 4 bytes announce 7, or 1007 when the connection is to be
                // dropped, so the client can tell that the body was cut off.
                if (response.dropAfterChunks)
                    length += 1000; // promise more than will come
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                              reasonPhrase(response.status) + "\r\n";
            for (const auto &[name, value] : response.headers)
                head += name + ": " + value + "\r\n";
            // The chunk sizes already delimit the body, so no Content-Length goes with them.
            if (pieces && response.chunkedEncoding)
                head += "Transfer-Encoding: chunked\r\n";
            else if (!response.omitContentLength)
                head += "Content-Length: " + QByteArray::number(length) + "\r\n";
            head += "Connection: close\r\n\r\n";
            if (pieces) {
                socket->write(head);
                writePieces(socket, response, 0);
                return;
            }
            socket->write(head + response.body);
            socket->disconnectFromHost();
        };
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, answer);
        else
            answer();
    };
    connect(socket, &QTcpSocket::readyRead, this, onReadable);
    // Bytes that arrived together with the TLS handshake are already waiting.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, socket, onReadable);
}
