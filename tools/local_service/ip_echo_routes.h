#pragma once

#include "route_table.h"

// The IP-echo service at the root path: the caller's address as plain text, or as {"ip": ...}
// with the query "format=json", the two forms the client asks for.
void installIpEchoRoutes(RouteTable &routes);
