#pragma once

#include "http204_endpoint.h"
#include "route_table.h"

// The HTTP-204 endpoint: "GET /generate_204" answers as `endpoint` says at the time of the request.
void installHttp204Routes(RouteTable &routes, const Http204Endpoint &endpoint);
