/*
 * Runs an HTTPS server on loopback whose answers come from route tables. An accepted descriptor
 * becomes a TLS socket with a LocalConnection as its child, and each complete request passes from
 * there through handleRequest(), answer(), dispatch() and write(). Injected faults can change the
 * certificate at accept time, or delay, replace or drop an answer before its route is looked up.
 * Sockets are children of the service, and delayed answers use the socket as their context, so a
 * connection that goes away takes its pending work with it. start() has to come first, because
 * accepting needs the certificates.
 */
#include "local_service.h"

#include "backend_routes.h"
#include "body_stream_writer.h"
#include "control_routes.h"
#include "core/common/app_error.h"
#include "flag_routes.h"
#include "geolocation_routes.h"
#include "http204_routes.h"
#include "http_request_reader.h"
#include "installer_routes.h"
#include "ip_echo_routes.h"
#include "local_connection.h"
#include "release_routes.h"
#include "speed_test_routes.h"

#include <QDir>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <exception>
#include <memory>

namespace {

// A connection that never completes its request is closed after this long.
constexpr int kIdleTimeoutMs = 30000;

// Bodies longer than this are written a piece of this size at a time.
constexpr qsizetype kPiecewiseBody = 1024 * 1024;
constexpr qsizetype kBodyPiece = 64 * 1024;

// The client's "Connection: close" (a token of the header, in any case).
bool asksToClose(const LocalRequest &request) {
    // The header is a list, so "Keep-Alive, Close" counts as a wish to close. An absent header
    // matches nothing.
    const QList<QByteArray> tokens = request.header("connection").split(',');
    return std::any_of(tokens.cbegin(), tokens.cend(),
                       [](const QByteArray &token) { return token.trimmed().toLower() == "close"; });
}

} // namespace

// Hands each accepted descriptor to the service, which wraps it in a TLS socket of its own
// choosing (the certificate can differ per connection).
class LocalService::Listener : public QTcpServer {
public:
    explicit Listener(LocalService &service) : _service(service) {}

protected:
    // Does not call the base class, which would wrap the descriptor in a plain QTcpSocket and
    // queue it as a pending connection.
    void incomingConnection(qintptr descriptor) override { _service.acceptConnection(descriptor); }

private:
    LocalService &_service;
};

LocalService::LocalService(QObject *parent) : LocalService(Options{}, parent) {}

LocalService::LocalService(Options options, QObject *parent)
    : QObject(parent), _options(std::move(options)),
      _backend(std::make_unique<BackendState>(_options.backend)),
      _geolocation(std::make_unique<GeolocationServices>()) {
    // The route groups get references to members, so the state objects must live as long as the
    // tables. Control routes go into a table of their own, which addRoute() and removeRoute() do
    // not reach.
    installBackendRoutes(_routes, *_backend);
    installSpeedTestRoutes(_routes, _speedTestDownload);
    installFlagRoutes(_routes);
    installReleaseRoutes(_routes, _releases);
    installInstallerRoutes(_routes, _installers);
    installGeolocationRoutes(_routes, *_geolocation);
    installHttp204Routes(_routes, _http204);
    installIpEchoRoutes(_routes);
    if (_options.controlEndpoints)
        installControlRoutes(_controlRoutes, _faults, _requests, *_backend);
}

LocalService::~LocalService() {
    // stop() only schedules the deletion of the sockets. Left to the QObject base class, they
    // would be deleted after the members of this class are already gone.
    stop();
    // Now, not later: their handlers refer to this service.
    qDeleteAll(findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly));
}

void LocalService::start() {
    if (isListening())
        return;
    // Certificates are made once and survive stop(), so a client that trusts the authority can
    // still connect after a restart. With port 0 the port may differ each time.
    if (!_certificates) {
        QString folder = _options.certificateFolder;
        if (folder.isEmpty()) {
            // Kept as a member because QTemporaryDir deletes its folder when destroyed, and the
            // certificate files must stay readable for clients.
            _certificateDir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                              QStringLiteral("/zelmo-local-service-XXXXXX"));
            if (!_certificateDir->isValid())
                throw AppError(QStringLiteral("Cannot create a temporary folder for the certificates"));
            folder = _certificateDir->path();
        }
        _certificates = LocalCertificates::ensure(folder);
    }
    // Stored in the member only once it listens. After a failure the service still counts as
    // stopped and start() can be tried again with the certificates already loaded.
    auto listener = std::make_unique<Listener>(*this);
    if (!listener->listen(QHostAddress::LocalHost, _options.port))
        throw AppError(QStringLiteral("Cannot listen on 127.0.0.1:%1: %2")
                           .arg(_options.port)
                           .arg(listener->errorString()));
    _listener = std::move(listener);
}

void LocalService::stop() {
    if (_listener)
        _listener->close();
    _listener.reset();
    // Closing the listener does not end connections already accepted, so they are aborted here,
    // unfinished answers included.
    for (QSslSocket *socket : findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly)) {
        socket->abort();
        socket->deleteLater();
    }
}

bool LocalService::isListening() const {
    return _listener && _listener->isListening();
}

quint16 LocalService::port() const {
    // 0 while stopped, so baseUrl() and url() are useful only after start().
    return _listener ? _listener->serverPort() : 0;
}

QUrl LocalService::baseUrl() const {
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(port()));
}

QUrl LocalService::url(const QString &pathAndQuery) const {
    return QUrl(baseUrl().toString() + pathAndQuery);
}

QString LocalService::caCertificateFile() const {
    return _certificates ? _certificates->trusted.caFile : QString();
}

QSslCertificate LocalService::caCertificate() const {
    return _certificates ? _certificates->trusted.ca : QSslCertificate();
}

QString LocalService::untrustedCaCertificateFile() const {
    return _certificates ? _certificates->untrusted.caFile : QString();
}

QSslCertificate LocalService::untrustedCaCertificate() const {
    return _certificates ? _certificates->untrusted.ca : QSslCertificate();
}

void LocalService::addRoute(const QByteArray &method, const QString &pathPattern, Handler handler) {
    _routes.add(method, pathPattern, std::move(handler));
}

void LocalService::removeRoute(const QByteArray &method, const QString &pathPattern) {
    _routes.remove(method, pathPattern);
}

void LocalService::injectFault(const Fault &fault, int count) {
    // The empty pattern stands for every path.
    _faults.add(QString(), fault, count);
}

void LocalService::injectFault(const QString &pathPattern, const Fault &fault, int count) {
    _faults.add(pathPattern, fault, count);
}

int LocalService::activeStreamCount() const {
    // The search goes through all levels, because the writers belong to the sockets and not
    // directly to the service.
    const QList<BodyStreamWriter *> writers = findChildren<BodyStreamWriter *>();
    return int(std::count_if(writers.cbegin(), writers.cend(),
                             [](const BodyStreamWriter *writer) { return writer->isActive(); }));
}

void LocalService::acceptConnection(qintptr descriptor) {
    auto *socket = new QSslSocket(this);
    // On failure no signal is connected yet, so the socket can be deleted directly, and the
    // connection is not counted.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++_connectionCount;
    // In untrusted mode the fault plan is not asked, so a pending certificate fault is not used up
    // by a connection that gets the untrusted chain anyway.
    const bool untrusted =
        _options.certificateMode == CertificateMode::untrusted || _faults.takeUntrustedHandshake();
    const LocalCertificates::Chain &chain = untrusted ? _certificates->untrusted : _certificates->trusted;
    QSslConfiguration config = socket->sslConfiguration();
    config.setLocalCertificate(chain.certificate);
    config.setPrivateKey(chain.key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    socket->setSslConfiguration(config);

    // These handlers are connected before encryption starts, so a failing handshake already finds
    // them.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    // A refused handshake or a client that went away: nothing more to do on this connection.
    connect(socket, &QSslSocket::errorOccurred, socket, [socket](QAbstractSocket::SocketError) {
        socket->abort();
        socket->deleteLater();
    });

    auto *connection = new LocalConnection(socket, kIdleTimeoutMs);
    // A response is not kept alive by default, so the connection closes after this error.
    connect(connection, &LocalConnection::requestInvalid, this, [socket](int status) {
        write(socket,
              LocalResponse::json(status, Json{{"success", false},
                                               {"message", local_http::reasonPhrase(status).toStdString()}}),
              true);
    });
    connect(connection, &LocalConnection::requestReady, this,
            [this, socket](const LocalRequest &request) { handleRequest(socket, request); });
    socket->startServerEncryption();
}

void LocalService::handleRequest(QSslSocket *socket, LocalRequest request) {
    request.peerAddress = socket->peerAddress();
    if (_options.controlEndpoints && request.path.startsWith(QStringLiteral("/__control/"))) {
        // Everything here listens on loopback only; the check keeps it so should that change.
        const LocalResponse response =
            request.peerAddress.isLoopback()
                ? dispatch(_controlRoutes, request)
                : LocalResponse::json(403, Json{{"success", false}, {"message", "Forbidden"}});
        write(socket, response, true);
        return;
    }

    // Recorded, and its fault taken, before the signal: a slot finds the request in requests(),
    // and a fault it injects applies to later requests only.
    _requests.append(request);
    const std::optional<Fault> fault = _faults.takeForRequest(request.method, request.path);
    emit requestReceived(request);

    // Any kind of fault may carry a delay. A status fault with 200 ms waits first and then sends
    // its status.
    const int delayMs = fault ? fault->delayMs : 0;
    if (delayMs > 0) {
        // The socket as context: a client that gives up meanwhile cancels the answer.
        QTimer::singleShot(delayMs, Qt::PreciseTimer, socket,
                           [this, socket, request, fault] { answer(socket, request, fault); });
    } else {
        answer(socket, request, fault);
    }
}

void LocalService::answer(QSslSocket *socket, const LocalRequest &request,
                          const std::optional<Fault> &fault) {
    const bool withBody = request.method != "HEAD";
    if (fault) {
        switch (fault->kind) {
        case Fault::Kind::drop:
            socket->abort();
            socket->deleteLater();
            return;
        case Fault::Kind::status:
        case Fault::Kind::notJson:
        case Fault::Kind::jsonArray:
        case Fault::Kind::malformedUtf8:
            write(socket, LocalResponse::raw(fault->status, fault->answerBody(), fault->answerContentType()),
                  withBody);
            return;
        // These kinds replace no answer: the delay is over and the certificate was chosen at
        // accept time, so the route answers as usual.
        case Fault::Kind::delay:
        case Fault::Kind::untrustedCertificate:
            break;
        }
    }
    LocalResponse response = dispatch(_routes, request);
    response.keepAlive = response.keepAlive && !asksToClose(request);
    // The handler has already run, so its effects stand even if the client leaves during this
    // wait. The time adds to a fault's delay: 200 ms and 300 ms make at least 500 ms.
    if (response.delayMs > 0) {
        QTimer::singleShot(response.delayMs, socket, [socket, response = std::move(response), withBody] {
            write(socket, response, withBody);
        });
        return;
    }
    write(socket, response, withBody);
}

LocalResponse LocalService::dispatch(const RouteTable &routes, LocalRequest request) {
    const RouteTable::Match match = routes.find(request.method, request.path);
    if (match.handler == nullptr) {
        // A path known under another method gives 405, an unknown one 404.
        const int status = match.pathKnown ? 405 : 404;
        return LocalResponse::json(
            status, Json{{"success", false}, {"message", local_http::reasonPhrase(status).toStdString()}});
    }
    // A copy: a handler may change the routes while it runs.
    const Handler handler = *match.handler;
    // Set on this function's own copy, so the recorded request does not get the captured segments.
    request.params = match.params;
    try {
        return handler(request);
    } catch (const std::exception &e) {
        // The reason goes to the log only; the client gets a fixed message.
        qWarning("local service: %s %s failed: %s", request.method.constData(), qPrintable(request.path),
                 e.what());
        return LocalResponse::json(500, Json{{"success", false}, {"message", "Internal server error"}});
    }
}

void LocalService::write(QSslSocket *socket, const LocalResponse &response, bool withBody) {
    // A large body goes out a piece at a time as the client takes it, as a server's answer
    // travels: handed over whole, its encryption would first build the whole encrypted answer in
    // memory, and the client would see its first byte only once the last one was encrypted.
    if (withBody && !response.more && !response.keepsConnection() && response.body.size() > kPiecewiseBody) {
        // The head goes first and still announces the full body size. A body of 1572864 bytes then
        // follows in 24 pieces of 65536, while one of exactly 1048576 bytes is written whole
        // below.
        socket->write(response.serialize(false));
        const QByteArray body = response.body;
        auto sent = std::make_shared<qsizetype>(0);
        const auto more = [body, sent] {
            const QByteArray piece = body.mid(*sent, kBodyPiece);
            *sent += piece.size();
            // Past the end mid() gives an empty piece, which ends the body.
            return piece;
        };
        (new BodyStreamWriter(socket, more, 0))->start();
        return;
    }
    socket->write(response.serialize(withBody));
    if (withBody && response.more) {
        // The writer closes the connection when the body is done.
        (new BodyStreamWriter(socket, response.more, response.pieceIntervalMs))->start();
        return;
    }
    if (response.keepsConnection()) {
        // The same LocalConnection reads on, since it may already hold bytes of the next request.
        // Without one the connection closes.
        if (auto *connection = socket->findChild<LocalConnection *>(QString(), Qt::FindDirectChildrenOnly)) {
            connection->expectNextRequest();
            return;
        }
    }
    // Sends what is still buffered before closing, where abort() would discard it. A HEAD answer
    // to a streamed response ends here too.
    socket->disconnectFromHost();
}
