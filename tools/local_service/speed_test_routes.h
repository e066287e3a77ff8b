#pragma once

#include "route_table.h"
#include "speed_test_download.h"

// The speed-test service: "GET /__down?bytes=N" answers as `download` says at the time of the
// request; a missing or malformed N is a 400.
void installSpeedTestRoutes(RouteTable &routes, const SpeedTestDownload &download);
