#pragma once

#include "release_state.h"
#include "route_table.h"

// The engines' release host:
//   GET /repos/:owner/:repo/releases/latest                the latest-release record, or 404
//   GET /:owner/:repo/releases/download/:tag/:name         a published archive, or 404
//   GET /redirect/:hops/<path>                             302 to /redirect/<hops - 1>/<path>,
//                                                          and from hop 1 to /<path>
void installReleaseRoutes(RouteTable &routes, ReleaseState &state);
