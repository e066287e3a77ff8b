#pragma once

#include "route_table.h"

class BackendState;
class FaultPlan;
class RequestLog;

// The /__control/ endpoints through which a test drives a service in another process:
//   POST   /__control/faults          {"path", "kind", "status", "body", "delayMs", "method", "count"}
//   DELETE /__control/faults
//   GET    /__control/requests[?path=] the recorded requests
//   DELETE /__control/requests
//   POST   /__control/tokens/expire    {"accessToken"} or {} for every access token
//   POST   /__control/tokens/revoke    {"refreshToken"} or {} for every refresh token
//   GET    /__control/crash-reports
//   GET    /__control/reset-code?email=
// Answers are plain JSON objects, 400 with {"error"} for a bad control request.
// The routes drive the given faults, request log and backend, which outlive them.
void installControlRoutes(RouteTable &routes, FaultPlan &faults, RequestLog &requests, BackendState &backend);
