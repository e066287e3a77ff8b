/*
 * Turns parsed requests into convenient values and answers into HTTP/1.1 bytes. A handler reads
 * headers, query, bearer token or JSON from the request, then builds its answer through json() or
 * streamed(), both of which go through raw(), or fills in the fields itself. serialize() writes
 * the head and the body at hand. What a streamed answer adds later comes from its `more` function,
 * which the sender calls until it returns an empty piece.
 */
#include "local_http.h"

#include <QUrl>

#include <algorithm>
#include <memory>

QByteArray LocalRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool LocalRequest::hasHeader(const QByteArray &name) const {
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString LocalRequest::queryValue(const QString &key) const {
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

QString LocalRequest::bearerToken() const {
    // The scheme is matched without regard to case: "Bearer abc" gives "abc". "Bearer" alone is 6
    // bytes after trimming, no longer than the 7 of "bearer ", and gives an empty token.
    const QByteArray value = header("authorization").trimmed();
    static constexpr QByteArrayView kScheme = "bearer ";
    if (value.size() <= kScheme.size() || !value.left(kScheme.size()).toLower().startsWith(kScheme))
        return {};
    return QString::fromUtf8(value.mid(kScheme.size()).trimmed());
}

Json LocalRequest::json() const {
    return json::parse(body);
}

LocalResponse LocalResponse::json(int status, const Json &body) {
    return raw(status, json::compactUtf8(body), "application/json; charset=utf-8");
}

LocalResponse LocalResponse::raw(int status, QByteArray body, QByteArray contentType) {
    LocalResponse response;
    response.status = status;
    response.body = std::move(body);
    if (!contentType.isEmpty())
        response.headers.append({"Content-Type", std::move(contentType)});
    return response;
}

LocalResponse LocalResponse::streamed(int status, LocalBodyStream stream, QByteArray contentType) {
    LocalResponse response = raw(status, {}, std::move(contentType));
    if (stream.contentLength)
        response.announcedLength = *stream.contentLength;
    else
        response.announceLength = false;
    response.pieceIntervalMs = stream.intervalMs;
    // At least one byte, since an empty piece would end the body at once.
    const QByteArray filler(qsizetype(std::max<qint64>(1, stream.chunkBytes)), '0');
    auto written = std::make_shared<qint64>(0);
    // With 150000 bytes in pieces of 65536 the calls return 65536, 65536, 18928 and then nothing.
    // Without a total the full piece comes back forever. The count is shared, so copies of the
    // response continue one body instead of starting it again.
    response.more = [filler, total = stream.bytes, written]() -> QByteArray {
        qint64 size = filler.size();
        if (total)
            size = std::min(size, *total - *written);
        if (size <= 0)
            return {};
        *written += size;
        return size == filler.size() ? filler : filler.left(qsizetype(size));
    };
    return response;
}

QByteArray LocalResponse::serialize(bool withBody) const {
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + local_http::reasonPhrase(status) + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    // Written without the body too, so the answer to a HEAD request still announces the length.
    if (announceLength) {
        out += "Content-Length: " + QByteArray::number(announcedLength.value_or(body.size())) + "\r\n";
    }
    out += keepsConnection() ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (withBody)
        out += body;
    return out;
}

namespace local_http {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

} // namespace local_http
