/*
 * Turns the system's monitors into displays with a physical area and a scale: the enumeration
 * calls back once per monitor, and the callback appends to the vector whose address travels
 * through the context parameter.
 */
#include "display_layout.h"

#include <shellscalingapi.h>

namespace {

BOOL CALLBACK collectDisplay(HMONITOR monitor, HDC, LPRECT bounds, LPARAM context) {
    reinterpret_cast<std::vector<desktop_coordinates::Display> *>(context)->push_back(
        DisplayOf(monitor, *bounds));
    // FALSE would end the enumeration here and leave out the remaining monitors.
    return TRUE;
}

} // namespace

double MonitorScale(HMONITOR monitor) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return 1.0;
    // 96 DPI gives 1.0, 144 DPI gives 1.5.
    return dpiX / 96.0;
}

desktop_coordinates::Display DisplayOf(HMONITOR monitor, const RECT &bounds) {
    return {{bounds.left, bounds.top, bounds.right, bounds.bottom}, MonitorScale(monitor)};
}

std::vector<desktop_coordinates::Display> CurrentDisplays() {
    std::vector<desktop_coordinates::Display> displays;
    EnumDisplayMonitors(nullptr, nullptr, collectDisplay, reinterpret_cast<LPARAM>(&displays));
    return displays;
}
