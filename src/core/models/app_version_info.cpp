/*
 * Fills a version record from JSON, starting from a default-constructed one whose initial values
 * serve as fallbacks.
 */
#include "core/models/app_version_info.h"

AppVersionInfo AppVersionInfo::fromJson(const Json &json) {
    AppVersionInfo info;
    // An absent or null version keeps the 1.0.0 that the member starts with.
    info.latestVersion = json::optionalString(json, "latestVersion").value_or(info.latestVersion);
    info.minVersion = json::optionalString(json, "minVersion").value_or(info.minVersion);
    info.downloadUrl = json::optionalString(json, "downloadUrl").value_or(QString());
    info.changelog = json::optionalString(json, "changelog").value_or(QString());
    info.sha256 = json::optionalString(json, "sha256").value_or(QString());
    info.signerThumbprint = json::optionalString(json, "signerThumbprint").value_or(QString());
    return info;
}
