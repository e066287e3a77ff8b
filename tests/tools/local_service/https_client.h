#pragma once

#include "core/common/json.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslError>
#include <QUrl>

#include <QCoroTask>

// What a client of the local service saw of one exchange.
struct HttpsReply {
    int status = 0; // 0: no HTTP answer
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QList<QSslError> sslErrors;

    Json json() const { return json::parse(body); }
};

struct HttpsCall {
    QByteArray method = "GET";
    QUrl url;
    QByteArray body;                              // sent with "content-type: application/json" when not empty
    QString bearer;                               // "authorization: Bearer …" when not empty
    int transferTimeoutMs = 0;                    // 0: none
    QList<QPair<QByteArray, QByteArray>> headers; // further raw headers
};

// One exchange on a connection of its own, trusting only the given authorities (like the client,
// which adds the test authority to its trust store and never switches checks off).
QCoro::Task<HttpsReply> fetch(HttpsCall call, QList<QSslCertificate> trusted);

// Convenience for JSON calls.
QCoro::Task<HttpsReply> fetchJson(QByteArray method, QUrl url, QList<QSslCertificate> trusted,
                                  Json body = nullptr, QString bearer = QString());
