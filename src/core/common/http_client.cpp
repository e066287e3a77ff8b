#include "core/common/http_client.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QTimer>
#include <QtDebug>

#include "core/common/await_reply.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace {

// The most room reserved ahead for a body read whole, however long the server says it is.
constexpr qint64 kMaxReservedBody = 64LL * 1024 * 1024;

bool isShortOfAnnouncedLength(const HttpHead &head, const QByteArray &method, qint64 received) {
    if (method.toUpper() == "HEAD" || head.status == 204 || head.status == 304 ||
        (head.status >= 100 && head.status < 200))
        return false;
    const QByteArray encoding = head.header("content-encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return false; // the body arrives decoded, so its length says nothing about the wire
    bool ok = false;
    const qint64 announced = head.header("content-length").trimmed().toLongLong(&ok);
    return ok && received < announced;
}

HttpError::Kind kindFor(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return HttpError::Kind::hostLookup;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return HttpError::Kind::connectionRefused;
    case QNetworkReply::ProxyTimeoutError:
        return HttpError::Kind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
        return HttpError::Kind::tls;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    // The connection closed before any answer, and the request was not sent again (see
    // SingleUseBody).
    case QNetworkReply::ContentReSendError:
        return HttpError::Kind::remoteClosed;
    case QNetworkReply::ProtocolFailure:
    // Below an error status (see failedToDecompress): a body whose compression cannot be undone.
    case QNetworkReply::UnknownContentError:
        return HttpError::Kind::protocol;
    default:
        return HttpError::Kind::other;
    }
}

// QNetworkReply reports 4xx and 5xx statuses as errors; for this client a complete answer with any
// status is a result. These are the codes it derives from the status alone (ContentReSendError among
// them, which it also reports after a 307 to a request whose body cannot be rewound).
bool isStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::ProxyAuthenticationRequiredError;
}

// The transport's text for a body it could not decompress, in the language it writes in (a
// translator installed for the person's language may have replaced it).
bool isDecompressionFailureText(const QString &text) {
    const QString pattern = QCoreApplication::translate("QHttp", "Decompression failed: %1");
    const qsizetype at = pattern.indexOf(QLatin1String("%1"));
    if (at < 0)
        return text == pattern;
    const QStringView before = QStringView(pattern).left(at);
    const QStringView after = QStringView(pattern).mid(at + 2);
    return text.size() >= before.size() + after.size() && text.startsWith(before) && text.endsWith(after);
}

// Whether the transport gave up decompressing the body (it may have handed over a piece first).
// Its code for that, UnknownContentError, is also the one it derives from a 4xx status that has no
// code of its own (422, 429, ...): there only its text tells the two apart. No other status gives
// that code by itself.
bool failedToDecompress(const QNetworkReply &reply, int status) {
    if (reply.error() != QNetworkReply::UnknownContentError)
        return false;
    if (status < 400 || status >= 500)
        return true;
    return isDecompressionFailureText(reply.errorString());
}

// The request body as the transport reads it: readable once, never rewound.
//
// QNetworkAccessManager sends a request again by itself, on a new connection, when the connection
// closes before any answer has arrived. Before it does, it rewinds the body; a body that refuses
// to rewind makes it give up with ContentReSendError instead, so a request that carries one of
// these is never sent twice (a POST that reached the server must not be repeated behind the
// caller's back) and the dropped connection reaches the caller.
class SingleUseBody : public QIODevice {
public:
    SingleUseBody(QByteArray data, QObject *parent) : QIODevice(parent), _data(std::move(data)) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return _data.size(); }
    bool reset() override { return false; }
    bool seek(qint64 position) override { return position == _offset && QIODevice::seek(position); }
    bool atEnd() const override { return _offset >= _data.size(); }
    qint64 bytesAvailable() const override { return _data.size() - _offset; }

protected:
    qint64 readData(char *out, qint64 maxSize) override {
        if (_offset >= _data.size())
            return -1;
        const qint64 count = qMin(maxSize, qint64(_data.size()) - _offset);
        if (count <= 0)
            return 0;
        std::memcpy(out, _data.constData() + _offset, size_t(count));
        _offset += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray _data;
    qint64 _offset = 0;
};

// Whether the request travels with a SingleUseBody. Every request with body bytes does, and so
// does every HTTPS request except HEAD (which must keep its own operation so the transport expects
// no body); an empty one goes out as "Content-Length: 0" without body bytes. A plain HTTP request
// without a body goes without one: with an empty body device the transport announces neither the
// sending nor a handshake, and the connection limit would run on until the answer. The transport
// announces such a request once per attempt, so a repeat is caught and stopped (see stream()).
bool carriesSingleUseBody(const HttpRequest &wanted, const QByteArray &method) {
    if (!wanted.body.isEmpty())
        return true;
    return method != "HEAD" && wanted.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QNetworkReply *issue(QNetworkAccessManager &manager, QNetworkRequest request, const HttpRequest &wanted) {
    const QByteArray method = wanted.method.toUpper();
    if (!carriesSingleUseBody(wanted, method)) {
        // HEAD needs its own operation: the transport then knows that no body follows the headers.
        if (method == "HEAD")
            return manager.head(request);
        if (method == "GET")
            return manager.get(request);
        return manager.sendCustomRequest(request, method);
    }
    if (!request.header(QNetworkRequest::ContentLengthHeader).isValid())
        request.setHeader(QNetworkRequest::ContentLengthHeader, wanted.body.size());
    // Owned by the manager, which outlives the reply.
    return manager.sendCustomRequest(request, method, new SingleUseBody(wanted.body, &manager));
}

// Drops every connection first, so that nothing the reply emits while it goes reaches handlers
// whose state is being torn down with it.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        if (!reply->isFinished())
            reply->abort();
        delete reply;
    }
};

#ifndef ZELMO_PRODUCTION
// The system store with the test authority of `file` added, or empty when `file` holds none.
// Setting authorities explicitly ends the transport's lazy loading of the system store, so the
// store is listed in full: the test authority is added to it, never put in its place. Reading
// the store takes a tenth of a second or more, so the list is kept for as long as the file is
// the same one, unchanged.
QList<QSslCertificate> testAuthorities(const QString &file) {
    struct Cached {
        QString path;
        QDateTime modified;
        qint64 size = -1;
        QList<QSslCertificate> authorities;
    };
    static QMutex mutex;
    static Cached cached;

    const QFileInfo info(file);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    const QMutexLocker locker(&mutex);
    if (cached.path == file && cached.modified == modified && cached.size == size)
        return cached.authorities;

    QList<QSslCertificate> authorities;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(file, QSsl::Pem);
    if (!extra.isEmpty()) {
        authorities = QSslConfiguration::defaultConfiguration().caCertificates();
        for (const QSslCertificate &system : QSslConfiguration::systemCaCertificates()) {
            if (!authorities.contains(system))
                authorities.append(system);
        }
        for (const QSslCertificate &certificate : extra) {
            if (!authorities.contains(certificate))
                authorities.append(certificate);
        }
    }
    cached = Cached{file, modified, size, authorities};
    return authorities;
}
#endif

} // namespace

QByteArray HttpHead::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpHead::hasHeader(const QByteArray &name) const {
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QSslConfiguration HttpClient::_sslConfiguration() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
#ifndef ZELMO_PRODUCTION
    const QString file = qEnvironmentVariable("ZELMO_TEST_CA_FILE");
    if (!file.isEmpty()) {
        const QList<QSslCertificate> authorities = testAuthorities(file);
        if (authorities.isEmpty())
            qWarning("ZELMO_TEST_CA_FILE names no readable PEM certificate: %s", qPrintable(file));
        else
            config.setCaCertificates(authorities);
    }
#endif
    return config;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    HttpResponse response;
    // Room for the announced length at once: a body of megabytes grown piece by piece would be
    // moved to a larger block again and again, each one fresh memory. The announcement is only a
    // hint, trusted no further than a size any answer of this client may have.
    const HeadHandler reserve = [&response](const HttpHead &head) {
        bool valid = false;
        const qint64 announced = head.header("content-length").trimmed().toLongLong(&valid);
        if (valid && announced > 0 && announced <= kMaxReservedBody)
            response.body.reserve(qsizetype(announced));
        return true;
    };
    const ChunkHandler collect = [&response](const QByteArray &chunk) {
        response.body += chunk;
        return true;
    };
    HttpHead head = co_await stream(std::move(request), collect, reserve);
    static_cast<HttpHead &>(response) = std::move(head);
    co_return response;
}

QCoro::Task<HttpHead> HttpClient::stream(HttpRequest request, ChunkHandler onChunk, HeadHandler onHead) {
    QNetworkAccessManager manager;
    QCoro::Task<HttpHead> exchange =
        _stream(manager, std::move(request), std::move(onChunk), std::move(onHead));
    co_return co_await std::move(exchange);
}

QCoro::Task<HttpHead> HttpClient::_stream(QNetworkAccessManager &manager, HttpRequest request,
                                          ChunkHandler onChunk, HeadHandler onHead,
                                          std::optional<QSslConfiguration> sslConfiguration) {
    // The total limit counts from here, the preparation (reading the trust store) included.
    const auto callStart = std::chrono::steady_clock::now();
    struct State {
        bool headSeen = false;
        HttpHead head;
        std::optional<HttpError::Kind> stoppedBy;
        QString stopMessage;
        std::exception_ptr handlerError;
        qint64 received = 0;
    } state;

    manager.setProxy(request.proxy.value_or(QNetworkProxy(QNetworkProxy::NoProxy)));
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest qtRequest(request.url);
    qtRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // HTTP/1.1 only: one request per connection, and "request sent" means this request's bytes
    // are on the wire, which the connection time-limit relies on.
    qtRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    qtRequest.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qtRequest.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : request.headers)
        qtRequest.setRawHeader(name, value);
    qtRequest.setSslConfiguration(sslConfiguration ? *sslConfiguration : _sslConfiguration());

    QTimer connectTimer;
    QTimer headTimer;
    QTimer idleTimer;
    QTimer bodyTimer;
    QTimer totalTimer;
    QTimer headDeadlineTimer;
    for (QTimer *timer : {&connectTimer, &headTimer, &idleTimer, &bodyTimer, &totalTimer, &headDeadlineTimer})
        timer->setSingleShot(true);
    // A limit on a whole transfer is a measured span, which a coarse timer would cut up to 5%
    // short.
    bodyTimer.setTimerType(Qt::PreciseTimer);
    totalTimer.setTimerType(Qt::PreciseTimer);

    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(issue(manager, qtRequest, request));
    QNetworkReply *const r = reply.get();

    const auto stop = [&state, r](HttpError::Kind kind, const QString &message) {
        if (state.stoppedBy)
            return;
        state.stoppedBy = kind;
        state.stopMessage = message;
        r->abort();
    };
    // Handlers are the caller's code: whatever they throw must not unwind through Qt's signal
    // delivery, so it is kept and thrown again once the reply has finished.
    const auto runHandler = [&state, &stop](const auto &handler) {
        try {
            if (!handler())
                stop(HttpError::Kind::aborted, QStringLiteral("Transfer stopped by the receiver"));
        } catch (...) {
            state.handlerError = std::current_exception();
            stop(HttpError::Kind::aborted, QStringLiteral("Transfer stopped by the receiver"));
        }
    };
    const auto takeHead = [&]() {
        if (state.headSeen || state.stoppedBy)
            return;
        const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        state.headSeen = true;
        connectTimer.stop();
        headTimer.stop();
        headDeadlineTimer.stop();
        state.head.status = status.toInt();
        state.head.headers = r->rawHeaderPairs();
        if (request.idleTimeout)
            idleTimer.start(*request.idleTimeout);
        if (request.bodyTimeout)
            bodyTimer.start(*request.bodyTimeout);
        if (onHead)
            runHandler([&] { return onHead(state.head); });
    };
    const auto takeBody = [&]() {
        takeHead();
        if (state.stoppedBy)
            return;
        // Handed over in bounded pieces, so a reader that stops at a size limit (an endless or
        // oversized download) stops close to it even when the transport has buffered much more.
        constexpr qint64 kMaxChunk = 64 * 1024;
        while (!state.stoppedBy) {
            const QByteArray chunk = r->read(kMaxChunk);
            if (chunk.isEmpty())
                return;
            state.received += chunk.size();
            if (request.idleTimeout)
                idleTimer.start(*request.idleTimeout);
            runHandler([&] { return onChunk(chunk); });
        }
    };

    QObject::connect(&connectTimer, &QTimer::timeout, r, [&] {
        stop(HttpError::Kind::connectionTimeout, QStringLiteral("Connection timed out"));
    });
    QObject::connect(&headTimer, &QTimer::timeout, r, [&] {
        stop(HttpError::Kind::headTimeout, QStringLiteral("Timed out waiting for the response"));
    });
    QObject::connect(&idleTimer, &QTimer::timeout, r, [&] {
        stop(HttpError::Kind::idleTimeout, QStringLiteral("Timed out waiting for the response body"));
    });
    QObject::connect(&bodyTimer, &QTimer::timeout, r, [&] {
        stop(HttpError::Kind::bodyTimeout, QStringLiteral("The response body took too long"));
    });
    // The connection is up and the request written: the connection limit ends, the head limit
    // starts. A request that carries no SingleUseBody is announced once per attempt, so a second
    // announcement means the transport has sent it again after a dropped connection; that
    // attempt is stopped and the drop reported. An HTTPS request without body bytes is announced
    // by nothing but the end of the handshake, after which its head goes out at once.
    int sendings = 0;
    QObject::connect(&totalTimer, &QTimer::timeout, r, [&] {
        if (sendings == 0 && !state.headSeen)
            stop(HttpError::Kind::connectionTimeout, QStringLiteral("Connection timed out"));
        else if (!state.headSeen)
            stop(HttpError::Kind::headTimeout, QStringLiteral("Timed out waiting for the response"));
        else
            stop(HttpError::Kind::bodyTimeout, QStringLiteral("The response body took too long"));
    });
    QObject::connect(&headDeadlineTimer, &QTimer::timeout, r, [&] {
        if (sendings == 0)
            stop(HttpError::Kind::connectionTimeout, QStringLiteral("Connection timed out"));
        else
            stop(HttpError::Kind::headTimeout, QStringLiteral("Timed out waiting for the response"));
    });
    const auto requestGone = [&] {
        if (++sendings > 1) {
            stop(HttpError::Kind::remoteClosed, QStringLiteral("The connection closed before any answer"));
            return;
        }
        connectTimer.stop();
        if (request.headTimeout && !state.headSeen && !headTimer.isActive())
            headTimer.start(*request.headTimeout);
    };
    QObject::connect(r, &QNetworkReply::requestSent, r, requestGone);
    if (request.body.isEmpty() && carriesSingleUseBody(request, request.method.toUpper()))
        QObject::connect(r, &QNetworkReply::encrypted, r, [&] {
            if (sendings == 0)
                requestGone();
        });
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, takeHead);
    QObject::connect(r, &QIODevice::readyRead, r, takeBody);

    if (request.connectTimeout)
        connectTimer.start(*request.connectTimeout);
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - callStart);
    if (request.totalTimeout)
        totalTimer.start(std::max(*request.totalTimeout - spent, std::chrono::milliseconds(0)));
    if (request.headDeadline)
        headDeadlineTimer.start(std::max(*request.headDeadline - spent, std::chrono::milliseconds(0)));
    if (!r->isFinished())
        co_await Await::finished(*r);

    const QNetworkReply::NetworkError error = r->error();
    // A body that cannot be decompressed breaks an answer with a success status, while an error
    // status stands whatever its body: a 401 still has to reach whoever renews the session.
    const bool unreadableBody = state.headSeen && failedToDecompress(*r, state.head.status);
    const bool answered =
        error == QNetworkReply::NoError ||
        (state.headSeen && (unreadableBody ? state.head.status >= 400 : isStatusError(error)));
    if (answered && !state.stoppedBy)
        takeBody();
    connectTimer.stop();
    headTimer.stop();
    idleTimer.stop();
    bodyTimer.stop();
    totalTimer.stop();
    headDeadlineTimer.stop();

    if (state.handlerError)
        std::rethrow_exception(state.handlerError);
    if (state.stoppedBy)
        throw HttpError(*state.stoppedBy, state.stopMessage);
    if (!answered)
        throw HttpError(kindFor(error), r->errorString());
    if (!state.headSeen)
        throw HttpError(HttpError::Kind::protocol, QStringLiteral("The answer carried no HTTP status"));
    // The transport sometimes reports a body cut short by a reset as complete; an uncompressed
    // body is measured against its announced length so a truncated answer is never taken whole.
    if (isShortOfAnnouncedLength(state.head, request.method, state.received))
        throw HttpError(HttpError::Kind::remoteClosed,
                        QStringLiteral("The connection closed before the whole answer arrived"));
    state.head.bodyUnreadable = unreadableBody;
    co_return state.head;
}
