#pragma once

#include "core/common/json.h"

#include <QString>

// The backend's record of the current and the oldest still supported client version, with the
// installer to fetch.
struct AppVersionInfo {
    QString latestVersion = QStringLiteral("1.0.0");
    QString minVersion = QStringLiteral("1.0.0");
    QString downloadUrl;
    QString changelog;
    QString sha256;           // 64 hexadecimal digits expected; checked where the installer is
    QString signerThumbprint; // 40 hexadecimal digits expected; checked where the installer is

    static AppVersionInfo fromJson(const Json &json);

    friend bool operator==(const AppVersionInfo &, const AppVersionInfo &) = default;
};
