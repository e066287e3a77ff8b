/*
 * Runs one HTTPS exchange as a coroutine: fetch turns an HttpsCall into a request, suspends until
 * the reply has finished and packs what arrived into an HttpsReply, while fetchJson only fills in
 * such a call and passes it on.
 */
#include "https_client.h"

#include "core/common/await_reply.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <memory>

QCoro::Task<HttpsReply> fetch(HttpsCall call, QList<QSslCertificate> trusted) {
    QNetworkAccessManager manager;
    QNetworkRequest request(call.url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // This replaces the default authority list instead of adding to it, so a certificate from a
    // system authority is refused here.
    ssl.setCaCertificates(trusted);
    request.setSslConfiguration(ssl);
    request.setRawHeader("accept", "application/json");
    if (!call.body.isEmpty())
        request.setRawHeader("content-type", "application/json");
    if (!call.bearer.isEmpty())
        request.setRawHeader("authorization", "Bearer " + call.bearer.toUtf8());
    for (const auto &[name, value] : call.headers)
        request.setRawHeader(name, value);
    if (call.transferTimeoutMs > 0)
        request.setTransferTimeout(call.transferTimeoutMs);

    // Declared after the manager, which is the reply's parent, so the reply is deleted first and
    // not twice.
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, call.method, call.body));
    HttpsReply result;
    // The errors are only noted, not ignored, so a failed check still ends the exchange.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                     [&result](const QList<QSslError> &errors) { result.sslErrors += errors; });
    co_await Await::finished(*reply);
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.error = reply->error();
    co_return result;
}

QCoro::Task<HttpsReply> fetchJson(QByteArray method, QUrl url, QList<QSslCertificate> trusted, Json body,
                                  QString bearer) {
    HttpsCall call;
    call.method = std::move(method);
    call.url = std::move(url);
    // A null body sends nothing, while an empty object is sent as "{}".
    if (!body.is_null())
        call.body = json::compact(body).toUtf8();
    call.bearer = std::move(bearer);
    co_return co_await fetch(std::move(call), std::move(trusted));
}
