/*
 * Serves the location list to signed-in accounts; the account is required but does not change the
 * answer.
 */
#include "backend_reply.h"
#include "backend_routes.h"

void installBackendServerRoutes(RouteTable &routes, BackendState &state) {
    routes.add("GET", QStringLiteral("/api/servers"),
               backend_reply::authorised(state, [&state](const LocalRequest &, BackendAccount &) {
                   return backend_reply::ok(state.servers());
               }));
}
