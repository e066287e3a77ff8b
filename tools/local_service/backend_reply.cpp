/*
 * Wraps handlers so that they can return plain data or throw, and the client still gets one
 * envelope shape. A handler passed to authorised is wrapped by route as well, so errors from the
 * token check and from the handler take the same path.
 */
#include "backend_reply.h"

#include "core/common/app_error.h"

namespace backend_reply {

// The data is moved into the envelope, never copied: an inbox of thousands is megabytes.
LocalResponse ok(Json data, const QString &message, int status) {
    Json envelope = Json::object();
    envelope["success"] = true;
    envelope["message"] = json::toStd(message);
    envelope["data"] = std::move(data);
    return LocalResponse::json(status, envelope);
}

LocalResponse error(int status, const QString &message) {
    return LocalResponse::json(status, Json{{"success", false}, {"message", json::toStd(message)}});
}

Json objectBody(const LocalRequest &request) {
    Json body;
    try {
        body = request.json();
    } catch (const AppError &) {
        throw BackendError(400, QStringLiteral("Invalid JSON body"));
    }
    if (!body.is_object())
        throw BackendError(400, QStringLiteral("Invalid JSON body"));
    return body;
}

// Callers cannot tell a missing member from an empty one, so one isEmpty check covers both.
QString text(const Json &body, const char *key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? json::fromStd(it->get<std::string>()) : QString();
}

RouteTable::Handler route(std::function<LocalResponse(const LocalRequest &)> handler) {
    return [handler = std::move(handler)](const LocalRequest &request) {
        try {
            return handler(request);
        } catch (const BackendError &e) {
            return error(e.status, e.message);
        }
    };
}

RouteTable::Handler authorised(BackendState &state,
                               std::function<LocalResponse(const LocalRequest &, BackendAccount &)> handler) {
    return route([&state, handler = std::move(handler)](const LocalRequest &request) {
        // The token is checked while the arguments are evaluated, so a 401 is thrown before the
        // handler is entered.
        return handler(request, state.authorise(request.bearerToken()));
    });
}

} // namespace backend_reply
