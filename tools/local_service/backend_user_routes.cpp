#include "backend_reply.h"
#include "backend_routes.h"

void installBackendUserRoutes(RouteTable &routes, BackendState &state) {
    routes.add("GET", QStringLiteral("/api/user/me"),
               backend_reply::authorised(state, [](const LocalRequest &, BackendAccount &account) {
                   return backend_reply::ok(account.toJson());
               }));
}
