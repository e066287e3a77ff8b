#pragma once

#include "installer_downloads.h"
#include "route_table.h"

// The update installer's download host:
//   GET /installers/:name            a published installer as its delivery says, or 404
//   GET /installers/to-http/:name    302 to the same installer on plain "http://" (same host)
// Chains of redirects to an installer: "/redirect/:hops/installers/<name>" (release_routes.h).
void installInstallerRoutes(RouteTable &routes, const InstallerDownloads &downloads);
