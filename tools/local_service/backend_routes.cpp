/*
 * Fills one route table with the five endpoint groups, all working on the same backend state.
 */
#include "backend_routes.h"

void installBackendRoutes(RouteTable &routes, BackendState &state) {
    installBackendAuthRoutes(routes, state);
    installBackendUserRoutes(routes, state);
    installBackendServerRoutes(routes, state);
    installBackendDeviceRoutes(routes, state);
    installBackendAppRoutes(routes, state);
}
