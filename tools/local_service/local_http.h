#pragma once

#include "core/common/json.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <optional>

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

// A body of filler bytes written piece by piece after the head: a large download without holding
// it in memory, a slow trickle, a transfer that breaks off or never ends.
struct LocalBodyStream {
    std::optional<qint64> contentLength; // announced; none: the body ends when the connection closes
    // Written in all, then the connection closes (short of contentLength: a transfer broken
    // off); none: no end.
    std::optional<qint64> bytes;
    qint64 chunkBytes = 64 * 1024; // written at a time
    int intervalMs = 0;            // pause between two pieces; 0: as fast as the client reads
};

struct LocalResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length and Connection are added on writing
    QByteArray body;
    // The connection stays open for the client's next request, unless the client asked to close
    // it; otherwise the answer closes it. Whole answers of their announced length only: one that
    // continues in `more` or breaks off always closes.
    bool keepAlive = false;

    // Without Content-Length the body ends where the connection closes.
    bool announceLength = true;
    // The Content-Length to announce instead of the body's size: for a body that continues in
    // `more`, or for a transfer that breaks off before its announced end.
    std::optional<qint64> announcedLength;
    // Further pieces of the body after `body`, asked for as the client takes them in (so an
    // endless body never piles up); an empty piece ends the body.
    std::function<QByteArray()> more;
    int pieceIntervalMs = 0; // pause between two pieces of `more`; 0: as fast as the client reads
    int delayMs = 0;         // the service waits this long before writing the answer (a slow party)

    static LocalResponse json(int status, const Json &body);
    static LocalResponse raw(int status, QByteArray body, QByteArray contentType);
    static LocalResponse streamed(int status, LocalBodyStream stream, QByteArray contentType);

    // Status line, headers and body; an answer closes its connection unless it keeps it alive.
    // What continues in `more` follows separately.
    QByteArray serialize(bool withBody = true) const;
    bool keepsConnection() const { return keepAlive && !more && announceLength && !announcedLength; }
};

namespace local_http {

QByteArray reasonPhrase(int status);

} // namespace local_http
