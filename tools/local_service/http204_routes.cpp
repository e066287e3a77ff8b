/*
 * Binds the path to an endpoint that must outlive the routes.
 */
#include "http204_routes.h"

void installHttp204Routes(RouteTable &routes, const Http204Endpoint &endpoint) {
    routes.add("GET", QStringLiteral("/generate_204"),
               [&endpoint](const LocalRequest &) { return endpoint.respond(); });
}
