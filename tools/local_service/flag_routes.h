#pragma once

#include "route_table.h"

// The flag-image service: "GET /flags/w80/<code>.png" answers an 80 px wide PNG of the country's
// flag for the codes the bundled flag set holds, 404 for any other.
void installFlagRoutes(RouteTable &routes);
