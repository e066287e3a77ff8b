#include "screen_plugin.h"

#include "text_conversion.h"

#include "bridge/screen_channel.h"

#include <windows.h>

#include <shellscalingapi.h>

namespace {

double monitorScale(HMONITOR monitor) {
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return 1.0;
    return dpiX / 96.0;
}

bridge::ValueMap sizeMap(const RECT &rect, double scale) {
    return {{bridge::kScreenWidthKey, (rect.right - rect.left) / scale},
            {bridge::kScreenHeightKey, (rect.bottom - rect.top) / scale}};
}

// The monitor's own name when the system gives one, else its device name.
std::string displayName(const MONITORINFOEXW &info) {
    DISPLAY_DEVICEW device{};
    device.cb = sizeof device;
    if (EnumDisplayDevicesW(info.szDevice, 0, &device, 0) && device.DeviceString[0] != L'\0')
        return WideToUtf8(device.DeviceString);
    return WideToUtf8(info.szDevice);
}

std::optional<bridge::ValueMap> describeDisplay(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return std::nullopt;
    const double scale = monitorScale(monitor);
    bridge::ValueMap display{{bridge::kDisplayIdKey, WideToUtf8(info.szDevice)},
                             {bridge::kDisplayNameKey, displayName(info)},
                             {bridge::kDisplaySizeKey, sizeMap(info.rcMonitor, scale)},
                             {bridge::kDisplayScaleFactorKey, scale}};
    if (info.rcWork.right > info.rcWork.left && info.rcWork.bottom > info.rcWork.top) {
        display.emplace(bridge::kDisplayVisiblePositionKey,
                        bridge::ValueMap{{bridge::kScreenXKey, info.rcWork.left / scale},
                                         {bridge::kScreenYKey, info.rcWork.top / scale}});
        display.emplace(bridge::kDisplayVisibleSizeKey, sizeMap(info.rcWork, scale));
    }
    return display;
}

BOOL CALLBACK collectDisplay(HMONITOR monitor, HDC, LPRECT, LPARAM context) {
    if (auto display = describeDisplay(monitor))
        reinterpret_cast<bridge::ValueList *>(context)->emplace_back(std::move(*display));
    return TRUE;
}

} // namespace

void HandleScreenCall(const bridge::MethodCall &call, bridge::PendingResult result) {
    if (call.method == bridge::kScreenGetPrimaryDisplayMethod) {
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
        const double scale = monitorScale(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST));
        result.success(bridge::ValueMap{{bridge::kScreenXKey, cursor.x / scale},
                                        {bridge::kScreenYKey, cursor.y / scale}});
        return;
    }
    result.notImplemented();
}
