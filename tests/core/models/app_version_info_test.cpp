/*
 * Checks how AppVersionInfo::fromJson reads update information: a full record, records with keys
 * absent or null, and values of the wrong type. Unlike a device record, this one has no required
 * key, so even an empty object parses.
 */
#include "core/models/app_version_info.h"
#include "record_cases.h"

#include <gtest/gtest.h>

using recordCases::parse;

namespace {

const char *const kFullVersion = R"({
  "latestVersion": "1.4.0", "minVersion": "1.2.0",
  "downloadUrl": "https://downloads.example.invalid/ZelmoVPN-1.4.0.exe", "changelog": "Faster connect",
  "sha256": "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08",
  "signerThumbprint": "0123456789abcdef0123456789abcdef01234567"
})";

} // namespace

// The six values all differ, so a member filled from the wrong key would be noticed.
TEST(AppVersionInfo, ReadsEveryField) {
    const AppVersionInfo v = AppVersionInfo::fromJson(parse(kFullVersion));
    EXPECT_EQ(v.latestVersion, QStringLiteral("1.4.0"));
    EXPECT_EQ(v.minVersion, QStringLiteral("1.2.0"));
    EXPECT_EQ(v.downloadUrl, QStringLiteral("https://downloads.example.invalid/ZelmoVPN-1.4.0.exe"));
    EXPECT_EQ(v.changelog, QStringLiteral("Faster connect"));
    EXPECT_EQ(v.sha256, QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"));
    EXPECT_EQ(v.signerThumbprint, QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
}

TEST(AppVersionInfo, AbsentOrNullKeysTakeTheirDefaults) {
    AppVersionInfo expected;
    // latestVersion stays in the record and out of the list below, so the expected value has to
    // repeat the 1.4.0 of the full JSON.
    expected.latestVersion = QStringLiteral("1.4.0");
    recordCases::expectAbsentEqualsNull(
        parse(kFullVersion), {"minVersion", "downloadUrl", "changelog", "sha256", "signerThumbprint"},
        expected);
    // The default minimum is a real version, not an empty string, while the other four optional
    // texts default to empty.
    EXPECT_EQ(expected.minVersion, QStringLiteral("1.0.0"));
    EXPECT_TRUE(expected.downloadUrl.isEmpty() && expected.changelog.isEmpty() && expected.sha256.isEmpty() &&
                expected.signerThumbprint.isEmpty());
    // latestVersion has a default of its own, checked here with an object that has no keys at all.
    EXPECT_EQ(AppVersionInfo::fromJson(Json::object()).latestVersion, QStringLiteral("1.0.0"));
}

TEST(AppVersionInfo, MistypedKeysFail) {
    // Numbers are not turned into text, even when they resemble a version, as 1.2 does. No entry
    // removes a key or sets it to null, because both are accepted.
    recordCases::expectEachRejected<AppVersionInfo>(parse(kFullVersion), {
                                                                             {"latestVersion", Json(140)},
                                                                             {"minVersion", Json(1.2)},
                                                                             {"downloadUrl", Json::object()},
                                                                             {"changelog", Json::array()},
                                                                             {"sha256", Json(true)},
                                                                             {"signerThumbprint", Json(1)},
                                                                         });
}
