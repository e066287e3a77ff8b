#pragma once

#include <QLatin1String>
#include <QString>

// The client's version: sent in crash reports, compared with the backend's version record and
// shown in the settings panel.
inline constexpr QLatin1String appVersion("1.3.1");

// The settings panel's comparison: true when appVersion is lower than `version`. Both are split
// at every "."; a piece that is not an integer counts as 0, missing pieces too, and the first
// differing piece from the left decides.
bool isVersionOlder(const QString &version);
