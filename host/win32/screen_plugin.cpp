/*
 * Answers screen queries from a bridge channel: the primary display, the list of displays and the
 * pointer position, all in the logical pixels of desktop_coordinates. HandleScreenCall picks a
 * branch by method name and answers the result once. Both display queries go through
 * describeDisplay, which reads a monitor from Windows and builds its map, or gives none when the
 * monitor cannot be read; the primary query then reports an error, while the list leaves that
 * monitor out. No state is kept between calls.
 */
#include "screen_plugin.h"

#include "display_layout.h"
#include "text_conversion.h"

#include "bridge/screen_channel.h"

#include <windows.h>

namespace {

using desktop_coordinates::Display;

bridge::ValueMap sizeMap(const desktop_coordinates::LogicalRect &rect) {
    return {{bridge::kScreenWidthKey, rect.width}, {bridge::kScreenHeightKey, rect.height}};
}

// The monitor's own name when the system gives one, else its device name.
std::string displayName(const MONITORINFOEXW &info) {
    DISPLAY_DEVICEW device{};
    // The structure must carry its own size before the call, or EnumDisplayDevicesW fails.
    device.cb = sizeof device;
    if (EnumDisplayDevicesW(info.szDevice, 0, &device, 0) && device.DeviceString[0] != L'\0')
        return WideToUtf8(device.DeviceString);
    return WideToUtf8(info.szDevice);
}

std::optional<bridge::ValueMap> describeDisplay(HMONITOR monitor) {
    MONITORINFOEXW info{};
    // The size of the EX form tells GetMonitorInfoW that there is room for szDevice, which becomes
    // the display's id.
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    // Positions follow the desktop's one rule (desktop_coordinates.h), so that the window placed
    // at a point of this display's rectangle lands on this display.
    const Display geometry = DisplayOf(monitor, info.rcMonitor);
    bridge::ValueMap display{{bridge::kDisplayIdKey, WideToUtf8(info.szDevice)},
                             {bridge::kDisplayNameKey, displayName(info)},
                             {bridge::kDisplaySizeKey, sizeMap(desktop_coordinates::LogicalBounds(geometry))},
                             {bridge::kDisplayScaleFactorKey, geometry.scale}};
    // An empty work area adds neither visible key, so a reader of the map must accept that both
    // are missing.
    if (info.rcWork.right > info.rcWork.left && info.rcWork.bottom > info.rcWork.top) {
        const RECT &w = info.rcWork;
        const desktop_coordinates::LogicalRect work =
            desktop_coordinates::ToLogicalOn(geometry, {w.left, w.top, w.right, w.bottom});
        display.emplace(bridge::kDisplayVisiblePositionKey,
                        bridge::ValueMap{{bridge::kScreenXKey, work.x}, {bridge::kScreenYKey, work.y}});
        display.emplace(bridge::kDisplayVisibleSizeKey, sizeMap(work));
    }
    return display;
}

BOOL CALLBACK collectDisplay(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
    if (auto display = describeDisplay(monitor))
        reinterpret_cast<bridge::ValueList *>(context)->emplace_back(std::move(*display));
    // TRUE keeps the enumeration going, also after a monitor that gave no description.
    return TRUE;
}

} // namespace

void HandleScreenCall(const bridge::MethodCall &call, bridge::PendingResult result) {
    if (call.method == bridge::kScreenGetPrimaryDisplayMethod) {
        // The primary monitor holds the desktop's origin, so (0, 0) finds it.
        const auto display = describeDisplay(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
        if (!display) {
            result.error("display_unavailable", "The primary display cannot be read");
            return;
        }
        result.success(*display);
        return;
    }
    if (call.method == bridge::kScreenGetAllDisplaysMethod) {
        bridge::ValueList displays;
        // The callback runs before EnumDisplayMonitors returns, so the pointer to the local list
        // stays valid.
        EnumDisplayMonitors(nullptr, nullptr, collectDisplay, reinterpret_cast<LPARAM>(&displays));
        result.success(std::move(displays));
        return;
    }
    if (call.method == bridge::kScreenGetCursorScreenPointMethod) {
        POINT cursor{};
        if (!GetCursorPos(&cursor)) {
            result.error("cursor_unavailable", "The pointer position cannot be read");
            return;
        }
        const desktop_coordinates::LogicalPoint point =
            desktop_coordinates::ToLogical(CurrentDisplays(), {cursor.x, cursor.y});
        result.success(bridge::ValueMap{{bridge::kScreenXKey, point.x}, {bridge::kScreenYKey, point.y}});
        return;
    }
    result.notImplemented();
}
