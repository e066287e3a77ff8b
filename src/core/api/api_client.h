#pragma once

#include "core/common/http_client.h"
#include "core/common/json.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// The one client of the service's backend. Every call sends JSON to the backend's base URL
// followed by the path, reads the reply envelope, attaches the bearer token of the stored session,
// renews an expired session once, and turns every failure the user should see into an
// ApiException with a message ready to show. Nothing is kept between calls: each exchange opens
// a new connection and reads the tokens from their storage again.
//
// Replies: every reply body must be one JSON object. An object whose "success" is the boolean
// false is an error (ApiException with the reply's status and its "message", or "Request
// failed"); any other object is the result, whatever the HTTP status, and comes back whole. An
// error status whose body could not be decompressed keeps its meaning: a 401 renews the session,
// any other fails with that status and "Request failed".
// A redirect is never followed (the bearer token never goes to another host): a 3xx reply is
// judged like any other.
//
// Failures: ApiException for backend errors, an expired session (401, "Session expired") and
// transport failures (status 0, isNetworkError true); a reply that is JSON but not an object, or a
// member of the wrong type, fails with TypeError. No failure text ever holds a token.
class ApiClient {
public:
    ApiClient() = delete;

    // Reads a reply body into its document, failing with AppError on text that is not JSON: by
    // default json::parse; a caller may read a long reply while it is parsed instead
    // (json::parseTakingArray). The checks of every reply still apply to what it gives.
    using ReplyParser = std::function<Json(const QByteArray &utf8)>;

    static QCoro::Task<Json> get(QString path, bool auth = true, ReplyParser parser = nullptr);
    static QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt, bool auth = true);
    // Always authorised.
    static QCoro::Task<Json> patch(QString path, Json body);
    // DELETE, always authorised, without a body ("delete" itself is a keyword).
    static QCoro::Task<Json> del(QString path);

    // One call: _send, once more after 600 ms when the host name did not resolve the first time,
    // and the failure mapping. The public operations pass retry false; retry true marks the
    // session refresh and the repeated request, which never start another refresh.
    static QCoro::Task<Json> _call(QByteArray method, QString path, bool auth,
                                   std::optional<Json> body = std::nullopt, bool retry = false,
                                   ReplyParser parser = nullptr);
    // One exchange, with the renewal of an expired session on a 401.
    static QCoro::Task<Json> _send(QByteArray method, QString path, bool auth, std::optional<Json> body,
                                   bool retry, ReplyParser parser = nullptr);

    // The text for a connection failure.
    static QString _offlineMessage(const HttpError &error);
    // True when the host name did not resolve.
    static bool _isLookupFailure(const HttpError &error);

#ifndef ZELMO_PRODUCTION
    // Test seam: the function that carries every exchange (HttpClient::send when empty). Tests
    // use it to see the requests as built and to make failures no loopback server can cause, such
    // as a host name that does not resolve. Nothing in the product sets it.
    using Transport = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
    static void setTransportForTesting(Transport transport);
#endif
};
