#pragma once

#include "core/common/json.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// One request as the local service received it. Kept whole so tests can assert every detail.
struct LocalRequest {
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    QString path;      // percent-decoded path
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers; // in arrival order, names as sent
    QByteArray body;
    QHostAddress peerAddress;
    QHash<QString, QString> params; // segments captured by the route pattern (":id" gives "id")

    // First header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QString queryValue(const QString &key) const;
    QString param(const QString &name) const { return params.value(name); }
    // The token of an "authorization: Bearer <token>" header; empty when there is none.
    QString bearerToken() const;
    // The body parsed as JSON; fails with AppError when it is not JSON.
    Json json() const;
};

struct LocalResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length and Connection are added on writing
    QByteArray body;
    int delayMs = 0; // the service waits this long before writing the answer (a slow party)

    static LocalResponse json(int status, const Json &body);
    static LocalResponse raw(int status, QByteArray body, QByteArray contentType);

    // Status line, headers and body; every answer closes its connection.
    QByteArray serialize(bool withBody = true) const;
};

namespace local_http {

QByteArray reasonPhrase(int status);

} // namespace local_http
