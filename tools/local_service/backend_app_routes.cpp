#include "backend_reply.h"
#include "backend_routes.h"

void installBackendAppRoutes(RouteTable &routes, BackendState &state) {
    // Crash reports come without a session: the app may be signed out when it fails.
    routes.add("POST", QStringLiteral("/api/app/crash"),
               backend_reply::route([&state](const LocalRequest &request) {
                   state.addCrashReport(backend_reply::objectBody(request));
                   return backend_reply::ok(nullptr, QStringLiteral("Crash report received"), 201);
               }));
    // The version check and the ad-block list run before anyone signs in, or after sign-out.
    routes.add("GET", QStringLiteral("/api/app/version"),
               backend_reply::route(
                   [&state](const LocalRequest &) { return backend_reply::ok(state.appVersion()); }));
    routes.add("GET", QStringLiteral("/api/app/blocklist"),
               backend_reply::route(
                   [&state](const LocalRequest &) { return backend_reply::ok(state.blocklist()); }));
}
