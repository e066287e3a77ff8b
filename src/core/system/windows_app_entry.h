#pragma once

#include "core/system/windows_app_source.h"

#include <QString>

#include <optional>

// One Windows application the split-tunnel editor can offer.
struct WindowsAppEntry {
    QString processName;         // file name with its extension, "chrome.exe"
    QString name;                // display name
    std::optional<QString> path; // full path of the executable, when the listing gave one
    WindowsAppSource source = WindowsAppSource::manual;

    // The value kept in the split-tunnel settings: the full path when known, so that two programs
    // with the same file name stay apart, else the process name.
    QString storageValue() const;

    friend bool operator==(const WindowsAppEntry &, const WindowsAppEntry &) = default;
};
