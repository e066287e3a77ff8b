#pragma once

#include "core/common/http_error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QSslConfiguration>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

#include <chrono>
#include <functional>
#include <optional>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = QByteArrayLiteral("GET");
    QUrl url;
    HttpHeaders headers; // sent in this order; a name given twice is sent once, with the last value
    QByteArray body;
    std::optional<QNetworkProxy> proxy; // none: a direct connection, whatever the environment says

    // Each limit is separate; none means no limit.
    // Connecting (through the proxy, if any), the TLS handshake and writing the request.
    std::optional<std::chrono::milliseconds> connectTimeout;
    // From the request having been sent until the status line and headers have arrived.
    std::optional<std::chrono::milliseconds> headTimeout;
    // Between the headers and the first body chunk, and between two chunks.
    std::optional<std::chrono::milliseconds> idleTimeout;
    // From the headers having arrived until the body has ended, however steadily it flows.
    std::optional<std::chrono::milliseconds> bodyTimeout;
    // From the call until the status line and headers have arrived, every phase before them
    // together (connecting, a proxy's CONNECT answer, the TLS handshake, the wait for the head).
    // The failure names the phase under way: connectionTimeout or headTimeout.
    std::optional<std::chrono::milliseconds> headDeadline;
    // From the call until the body has ended, every phase together. The failure names the phase
    // under way: connectionTimeout, headTimeout or bodyTimeout.
    std::optional<std::chrono::milliseconds> totalTimeout;
};

struct HttpHead {
    int status = 0;
    // As the transport hands them over: a name sent twice is one entry whose values are joined
    // with ", " ("\n" for Set-Cookie), except Location, of which only the last is kept.
    HttpHeaders headers;
    // An error status (4xx, 5xx) whose body could not be decompressed: the status stands, but what
    // arrived of the body (nothing, or a piece) is not what the server said. Known once the body has
    // ended; under any other status such a body fails the call instead (HttpError::Kind::protocol).
    bool bodyUnreadable = false;

    // The first header of that name (names compare without case); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

struct HttpResponse : HttpHead {
    QByteArray body;
};

// Every network exchange of the client goes through here: a fresh connection for each call (a
// new QNetworkAccessManager, nothing shared between calls; HttpSession is the exception that keeps
// its connections open for its next calls), HTTP/1.1, no redirect followed (a 3xx
// is an answer like any other), and every HTTP status returned as an answer. A connection that
// closes before the answer is a failure (remoteClosed), never silently retried: an HTTPS request,
// and any request with a body, reaches the server at most once (a plain HTTP request without a
// body may have been repeated once by the transport before it is stopped). Transport failures,
// time-outs and handler stops are HttpError. The body arrives decompressed when the server
// compressed it (the transport asks for gzip/deflate unless the caller sets Accept-Encoding); one
// that cannot be decompressed is never a complete answer (see HttpHead::bodyUnreadable).
class HttpClient {
public:
    // Return false to stop the transfer; the call then fails with HttpError::Kind::aborted.
    // A handler may also throw: the transfer stops and that exception reaches the caller.
    using HeadHandler = std::function<bool(const HttpHead &head)>;
    using ChunkHandler = std::function<bool(const QByteArray &chunk)>;

    // The whole body in memory.
    static QCoro::Task<HttpResponse> send(HttpRequest request);

    // The body handed over chunk by chunk as it arrives, never stored; onHead (optional) sees the
    // status and headers before the first chunk. The result is the head once the body has ended.
    static QCoro::Task<HttpHead> stream(HttpRequest request, ChunkHandler onChunk,
                                        HeadHandler onHead = nullptr);

    // One exchange over the given manager, which must outlive the call: a fresh one (stream), or
    // a session's, whose open connections it may reuse. The trust settings are read for the call
    // unless given (a session reads them once).
    static QCoro::Task<HttpHead> _stream(QNetworkAccessManager &manager, HttpRequest request,
                                         ChunkHandler onChunk, HeadHandler onHead,
                                         std::optional<QSslConfiguration> sslConfiguration = std::nullopt);

    // The trust settings of every request: the platform's default authorities, plus in
    // development builds the one named by ZELMO_TEST_CA_FILE.
    static QSslConfiguration _sslConfiguration();
};
