#include "core/common/http_session.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTimer>

struct HttpSession::Shared {
    // The manager holds the open connections; it is made on the first call after a close.
    std::shared_ptr<QNetworkAccessManager> manager;
    // Read once, when the session is made: a development build's trust store is long to list.
    QSslConfiguration sslConfiguration;
    QTimer idle; // runs while nothing is under way, when the session has an idle limit
    bool idleLimited = false;
    int running = 0;

    void dropConnections() {
        idle.stop();
        if (!manager)
            return;
        const QList<QNetworkReply *> replies = manager->findChildren<QNetworkReply *>();
        for (QNetworkReply *reply : replies)
            reply->abort();
        // Calls under way keep their own reference until they have finished with their replies.
        manager.reset();
    }
};

HttpSession::HttpSession(std::optional<std::chrono::milliseconds> idleTimeout)
    : _shared(std::make_shared<Shared>()) {
    _shared->sslConfiguration = HttpClient::_sslConfiguration();
    _shared->idle.setSingleShot(true);
    _shared->idleLimited = idleTimeout.has_value();
    if (idleTimeout)
        _shared->idle.setInterval(*idleTimeout);
    Shared *shared = _shared.get();
    QObject::connect(&_shared->idle, &QTimer::timeout, [shared] {
        if (shared->running == 0)
            shared->dropConnections();
    });
}

HttpSession::~HttpSession() {
    close();
}

void HttpSession::close() {
    _shared->dropConnections();
}

QCoro::Task<HttpResponse> HttpSession::send(HttpRequest request) {
    HttpResponse response;
    QCoro::Task<HttpHead> exchange = stream(std::move(request), [&response](const QByteArray &chunk) {
        response.body += chunk;
        return true;
    });
    HttpHead head = co_await std::move(exchange);
    static_cast<HttpHead &>(response) = std::move(head);
    co_return response;
}

QCoro::Task<HttpHead> HttpSession::stream(HttpRequest request, HttpClient::ChunkHandler onChunk,
                                          HttpClient::HeadHandler onHead) {
    // Copies: neither the session nor its current manager has to outlive this call.
    const std::shared_ptr<Shared> shared = _shared;
    if (!shared->manager)
        shared->manager = std::make_shared<QNetworkAccessManager>();
    const std::shared_ptr<QNetworkAccessManager> manager = shared->manager;

    shared->idle.stop();
    ++shared->running;
    const auto finished = qScopeGuard([&shared] {
        if (--shared->running == 0 && shared->manager && shared->idleLimited)
            shared->idle.start();
    });
    QCoro::Task<HttpHead> exchange = HttpClient::_stream(*manager, std::move(request), std::move(onChunk),
                                                         std::move(onHead), shared->sslConfiguration);
    co_return co_await std::move(exchange);
}
