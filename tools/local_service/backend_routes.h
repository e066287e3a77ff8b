/*
 * Handlers installed through these functions keep a reference to the state, so it must outlive the
 * route table that holds them.
 */
#pragma once

#include "backend_state.h"
#include "route_table.h"

// The backend's endpoints, one installer per group.
void installBackendRoutes(RouteTable &routes, BackendState &state);

void installBackendAuthRoutes(RouteTable &routes, BackendState &state);
void installBackendUserRoutes(RouteTable &routes, BackendState &state);
void installBackendServerRoutes(RouteTable &routes, BackendState &state);
void installBackendDeviceRoutes(RouteTable &routes, BackendState &state);
void installBackendAppRoutes(RouteTable &routes, BackendState &state);
