#pragma once

#include "desktop_coordinates.h"

#include <windows.h>

#include <vector>

// The monitor's effective scale (its DPI / 96); 1 when the system does not say.
double MonitorScale(HMONITOR monitor);

// The monitor's whole area and scale, for the desktop's coordinate rule.
desktop_coordinates::Display DisplayOf(HMONITOR monitor, const RECT &bounds);

// Every monitor of the desktop as it is now, in the system's order.
std::vector<desktop_coordinates::Display> CurrentDisplays();
