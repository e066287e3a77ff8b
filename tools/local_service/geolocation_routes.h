#pragma once

#include "geolocation_services.h"
#include "route_table.h"

// GET routes of the three IP-geolocation services, answering as `services` says at the time of
// each request.
void installGeolocationRoutes(RouteTable &routes, const GeolocationServices &services);
