#pragma once

#include "backend_state.h"
#include "local_http.h"
#include "route_table.h"

#include <functional>

// The backend's envelope: {"success": true, "message", "data"} or {"success": false, "message"}.
namespace backend_reply {

LocalResponse ok(Json data = nullptr, const QString &message = QStringLiteral("OK"), int status = 200);
LocalResponse error(int status, const QString &message);

// The request body as a JSON object; BackendError 400 when it is anything else.
Json objectBody(const LocalRequest &request);
// A text member of a body; empty when absent or not a text.
QString text(const Json &body, const char *key);

// A handler whose BackendError becomes the error envelope.
RouteTable::Handler route(std::function<LocalResponse(const LocalRequest &)> handler);
// A handler that runs only for a valid bearer token, with that token's account; 401 otherwise.
RouteTable::Handler authorised(BackendState &state,
                               std::function<LocalResponse(const LocalRequest &, BackendAccount &)> handler);

} // namespace backend_reply
