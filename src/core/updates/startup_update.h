#pragma once

#include "core/models/app_version_info.h"

// An update the startup check offers: the backend's record, and whether the running version is
// below the oldest one still supported (the dialog then cannot be dismissed).
struct StartupUpdate {
    AppVersionInfo info;
    bool required = false;

    friend bool operator==(const StartupUpdate &, const StartupUpdate &) = default;
};
