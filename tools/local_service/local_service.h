#pragma once

#include "backend_state.h"
#include "fault.h"
#include "geolocation_services.h"
#include "http204_endpoint.h"
#include "installer_downloads.h"
#include "local_certificates.h"
#include "local_http.h"
#include "release_state.h"
#include "request_log.h"
#include "route_table.h"
#include "speed_test_download.h"

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QUrl>

#include <memory>
#include <optional>

class QSslSocket;
class QTemporaryDir;

// The one loopback HTTPS server that plays every outside party of the client for tests and for a
// person trying the client: for now the backend, with accounts, tokens, refresh and errors, the
// speed-test download "/__down" and the HTTP-204 endpoint "/generate_204".
// person trying the client: the backend, with accounts, tokens, refresh and errors, the engines'
// release host (release records and archives, ReleaseState), the speed-test download "/__down",
// the update installers (InstallerDownloads) and the IP-geolocation services.
//
// It runs on the event loop of the thread that owns it and never blocks while serving, so a
// client under test can share that loop. Each connection carries one request and the answer closes
// it, except after an answer that keeps the connection alive (LocalResponse::keepAlive, the
// HTTP-204 endpoint's): the connection then carries the client's next request. Every request is recorded, and
// faults can be injected for the next requests to a path. Answers are written whole, or streamed piece by
// piece (LocalResponse::more) for bodies that are large, slow, broken off or endless.
//
//     LocalService service;
//     service.start();                                   // certificates, then a free port
//     qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
//     service.injectFault(QStringLiteral("/api/user/me"), Fault::withStatus(503));
class LocalService : public QObject {
    Q_OBJECT
public:
    using Handler = RouteTable::Handler;

    enum class CertificateMode {
        trusted,   // the server certificate under the test authority of caCertificateFile()
        untrusted, // a server certificate under an authority no client knows
    };

    struct Options {
        quint16 port = 0; // 0: a free port
        // Where the certificates are made, or reused when the folder already holds them; empty:
        // a temporary folder of this service, removed with it.
        QString certificateFolder;
        CertificateMode certificateMode = CertificateMode::trusted;
        // Serve /__control/… (faults, recorded requests, tokens, crash reports, reset codes as
        // JSON) for a service in another process. Those requests are neither recorded nor faulted.
        bool controlEndpoints = false;
        BackendOptions backend;
    };

    explicit LocalService(QObject *parent = nullptr);
    explicit LocalService(Options options, QObject *parent = nullptr);
    ~LocalService() override;

    // Makes or loads the certificates and listens on 127.0.0.1. Fails with AppError.
    void start();
    void stop();
    bool isListening() const;

    quint16 port() const;
    QUrl baseUrl() const; // "https://127.0.0.1:<port>", no trailing slash
    QUrl url(const QString &pathAndQuery) const;

    // The test authority the client trusts through ZELMO_TEST_CA_FILE (valid after start).
    QString caCertificateFile() const;
    QSslCertificate caCertificate() const;
    // The authority of the untrusted mode, for a test that wants to trust it on purpose.
    QString untrustedCaCertificateFile() const;
    QSslCertificate untrustedCaCertificate() const;

    // Applies to connections accepted from now on.
    void setCertificateMode(CertificateMode mode) { _options.certificateMode = mode; }
    CertificateMode certificateMode() const { return _options.certificateMode; }

    // Routes: "GET", "/api/user/notifications/:id/read"; an existing method and pattern is
    // replaced. A handler that throws answers 500.
    void addRoute(const QByteArray &method, const QString &pathPattern, Handler handler);
    void removeRoute(const QByteArray &method, const QString &pathPattern);

    // Faults for the next `count` requests (count < 1: until cleared) to a path pattern, or to
    // every path. Faults are taken in the order injected. An untrusted-certificate fault takes
    // the next connections and must be given for every path.
    void injectFault(const Fault &fault, int count = 1);
    void injectFault(const QString &pathPattern, const Fault &fault, int count = 1);
    void clearFaults() { _faults.clear(); }

    // Every request received, faulted ones included, in arrival order.
    const QList<LocalRequest> &requests() const { return _requests.all(); }
    QList<LocalRequest> requestsTo(const QString &path) const { return _requests.to(path); }
    int requestCount(const QString &path) const { return _requests.countTo(path); }
    // TLS connections accepted, also those whose handshake the client refused.
    int connectionCount() const { return _connectionCount; }
    void clearRequests() { _requests.clear(); }

    BackendState &backend() { return *_backend; }
    ReleaseState &releases() { return _releases; }

    // How "/__down" answers from the next request on.
    SpeedTestDownload &speedTestDownload() { return _speedTestDownload; }

    // The update installers served under "/installers/<name>".
    InstallerDownloads &installers() { return _installers; }
    // How "/generate_204" answers from the next request on.
    Http204Endpoint &http204() { return _http204; }

    // Streamed answers still being written to a connected client.
    int activeStreamCount() const;
    // The three IP-geolocation services (see geolocation_services.h).
    GeolocationServices &geolocation() { return *_geolocation; }

signals:
    // A request has been received and recorded; its answer follows.
    void requestReceived(const LocalRequest &request);

private:
    class Listener;

    void acceptConnection(qintptr descriptor);
    void handleRequest(QSslSocket *socket, LocalRequest request);
    void answer(QSslSocket *socket, const LocalRequest &request, const std::optional<Fault> &fault);
    static LocalResponse dispatch(const RouteTable &routes, LocalRequest request);
    static void write(QSslSocket *socket, const LocalResponse &response, bool withBody);

    Options _options;
    std::unique_ptr<Listener> _listener;
    std::unique_ptr<QTemporaryDir> _certificateDir;
    std::optional<LocalCertificates> _certificates;
    std::unique_ptr<BackendState> _backend;
    SpeedTestDownload _speedTestDownload;
    Http204Endpoint _http204;
    ReleaseState _releases;
    InstallerDownloads _installers;
    std::unique_ptr<GeolocationServices> _geolocation;
    RouteTable _routes;
    RouteTable _controlRoutes;
    FaultPlan _faults;
    RequestLog _requests;
    int _connectionCount = 0;
};
