/*
 * Lets a test steer and inspect the running service over HTTP. Handlers turn a request into calls
 * on the FaultPlan, RequestLog or BackendState they capture by reference, and report back in plain
 * JSON without the success envelope. Those that parse a body run inside guarded, which turns an
 * AppError into a 400; the others use at most the query string.
 */
#include "control_routes.h"

#include "backend_state.h"
#include "core/common/app_error.h"
#include "fault.h"
#include "request_log.h"

namespace {

LocalResponse done() {
    return LocalResponse::json(200, Json{{"ok", true}});
}

LocalResponse badRequest(const QString &message) {
    return LocalResponse::json(400, Json{{"error", json::toStd(message)}});
}

// A blank body counts as {}, so a bare POST gets the defaults: one status 500 fault, or all tokens
// expired or revoked. Other JSON types throw AppError, so callers belong inside guarded.
Json bodyObject(const LocalRequest &request) {
    if (request.body.trimmed().isEmpty())
        return Json::object();
    const Json body = request.json();
    if (!body.is_object())
        throw AppError(QStringLiteral("The body must be a JSON object"));
    return body;
}

// Names are lower-cased, so a test can look headers up without knowing the client's spelling. When
// a header or query key repeats, the last value replaces the earlier ones. The body is given twice
// because fromUtf8 replaces invalid bytes, while the base64 form keeps them exactly.
Json describe(const LocalRequest &request) {
    Json headers = Json::object();
    for (const auto &[name, value] : request.headers)
        headers[name.toLower().toStdString()] = value.toStdString();
    Json query = Json::object();
    for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
        query[json::toStd(key)] = json::toStd(value);
    return Json{{"method", request.method.toStdString()},
                {"target", request.target.toStdString()},
                {"path", json::toStd(request.path)},
                {"query", query},
                {"headers", headers},
                {"body", json::toStd(QString::fromUtf8(request.body))},
                {"bodyBase64", request.body.toBase64().toStdString()}};
}

// Fields left out fall back to defaults, so {"kind":"drop"} drops the next request on whatever
// path it arrives. An unknown kind is answered here directly, before anything is queued.
LocalResponse addFault(FaultPlan &faults, const LocalRequest &request) {
    const Json body = bodyObject(request);
    const QString kindName = json::optionalString(body, "kind").value_or(QStringLiteral("status"));
    const std::optional<Fault::Kind> kind = Fault::kindFromName(kindName);
    if (!kind)
        return badRequest(QStringLiteral("Unknown fault kind \"%1\"").arg(kindName));
    Fault fault;
    fault.kind = *kind;
    // A plain status fault defaults to 500, while the other kinds default to 200, so that a broken
    // body arrives looking like a success and the client has to notice it while parsing.
    fault.status =
        int(json::optionalInt(body, "status").value_or(fault.kind == Fault::Kind::status ? 500 : 200));
    fault.body = json::optionalString(body, "body").value_or(QString()).toUtf8();
    fault.delayMs = int(json::optionalInt(body, "delayMs").value_or(0));
    fault.method = json::optionalString(body, "method").value_or(QString()).toUtf8();
    // Zero or a negative count is passed on as it is; FaultPlan::add takes it to mean no limit.
    const int count = int(json::optionalInt(body, "count").value_or(1));
    // Throws AppError when a path accompanies an untrustedCertificate fault, which reaches the
    // test as a 400 through guarded.
    faults.add(json::optionalString(body, "path").value_or(QString()), fault, count);
    return done();
}

} // namespace

void installControlRoutes(RouteTable &routes, FaultPlan &faults, RequestLog &requests,
                          BackendState &backend) {
    // Control requests fail with a plain 400 rather than the 500 of a broken handler.
    const auto guarded = [](std::function<LocalResponse(const LocalRequest &)> handler) {
        // The handler is moved into the returned closure, which therefore owns it after
        // installControlRoutes has returned. Exceptions other than AppError pass through.
        return [handler = std::move(handler)](const LocalRequest &request) {
            try {
                return handler(request);
            } catch (const AppError &e) {
                return badRequest(e.message());
            }
        };
    };

    routes.add("POST", QStringLiteral("/__control/faults"),
               guarded([&faults](const LocalRequest &request) { return addFault(faults, request); }));
    routes.add("DELETE", QStringLiteral("/__control/faults"), [&faults](const LocalRequest &) {
        faults.clear();
        return done();
    });
    routes.add("GET", QStringLiteral("/__control/requests"), [&requests](const LocalRequest &request) {
        const QString path = request.queryValue(QStringLiteral("path"));
        Json list = Json::array();
        // Without a path the whole log is listed; otherwise the log does the filtering.
        for (const LocalRequest &recorded : path.isEmpty() ? requests.all() : requests.to(path))
            list.push_back(describe(recorded));
        return LocalResponse::json(200, Json{{"requests", list}});
    });
    routes.add("DELETE", QStringLiteral("/__control/requests"), [&requests](const LocalRequest &) {
        requests.clear();
        return done();
    });
    routes.add(
        "POST", QStringLiteral("/__control/tokens/expire"), guarded([&backend](const LocalRequest &request) {
            const std::optional<QString> token = json::optionalString(bodyObject(request), "accessToken");
            // Leaving the token out widens the effect to every access token, so a misspelt key
            // does the same.
            if (token)
                backend.expireAccessToken(*token);
            else
                backend.expireAllAccessTokens();
            return done();
        }));
    routes.add(
        "POST", QStringLiteral("/__control/tokens/revoke"), guarded([&backend](const LocalRequest &request) {
            const std::optional<QString> token = json::optionalString(bodyObject(request), "refreshToken");
            // No owner is passed, so the token is revoked whichever account it belongs to.
            if (token)
                backend.revokeRefreshToken(*token);
            else
                backend.revokeAllRefreshTokens();
            return done();
        }));
    routes.add("GET", QStringLiteral("/__control/crash-reports"), [&backend](const LocalRequest &) {
        Json list = Json::array();
        for (const Json &report : backend.crashReports())
            list.push_back(report);
        return LocalResponse::json(200, Json{{"reports", list}});
    });
    routes.add("GET", QStringLiteral("/__control/reset-code"), [&backend](const LocalRequest &request) {
        const std::optional<QString> code = backend.resetCode(request.queryValue(QStringLiteral("email")));
        // A missing code is a 404 rather than an empty code, so a test can tell the two apart by
        // status alone.
        return code ? LocalResponse::json(200, Json{{"code", json::toStd(*code)}})
                    : LocalResponse::json(404, Json{{"error", "No live code for this address"}});
    });
}
