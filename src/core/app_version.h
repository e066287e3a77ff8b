#pragma once

#include <QLatin1String>

// The client's version: sent in crash reports, compared with the backend's version record and
// shown in the settings panel.
inline constexpr QLatin1String appVersion("1.3.1");
