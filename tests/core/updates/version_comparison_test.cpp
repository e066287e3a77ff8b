/*
 * Runs two version-ordering rules over one table of strings and the https address check over
 * another. UpdateChecker::_cmp gives a signed order and isVersionOlder a yes or no; the shared
 * table pins both the agreement on plain numbers and the differences, such as a leading letter or
 * a number with very many digits.
 */
#include "core/app_version.h"
#include "core/updates/update_checker.h"

#include <gtest/gtest.h>

namespace {

// Reduces a result to -1, 0 or 1, so the table fixes only the direction of _cmp and not its size:
// 5 gives 1 - 0 = 1.
int sign(int value) {
    return (value > 0) - (value < 0);
}

} // namespace

// The running version is 1.3.1 under both rules.
TEST(VersionComparison, BothRulesAgainstTheRunningVersion) {
    struct Case {
        const char *version;
        int startupOrder; // sign of UpdateChecker::_cmp
        bool older;       // isVersionOlder
    };
    const Case cases[] = {
        {"1.3.1", 0, false},
        {"1.3.2", 1, true},
        {"1.4.0", 1, true},
        {"1.10.0", 1, true},
        {"2", 1, true},
        {"1.3", -1, false},
        {"1.3.0", -1, false},
        {"1.3.1.0", 0, false},
        {"1.3.1.1", 1, true},
        {"1.2.9", -1, false},
        {"0009.0", 1, true},
        // A leading letter: the startup rule reads the runs 1 and 4; the settings rule reads the
        // first piece as 0.
        {"v1.4", 1, false},
        {"1.3.1-beta2", 1, false},
        {"release 1.3.1", 0, false},
        {"", -1, false},
        {"99999999999999999999999.0", 1, false},
    };
    for (const Case &c : cases) {
        const QString version = QString::fromLatin1(c.version);
        EXPECT_EQ(sign(UpdateChecker::_cmp(version)), c.startupOrder) << c.version;
        // The question is whether the running version is older than the given one, so "1.3.2"
        // gives true and "1.2.9" gives false.
        EXPECT_EQ(isVersionOlder(version), c.older) << c.version;
    }
}

TEST(VersionComparison, TrustedAddressesAreHttpsWithAHost) {
    const std::pair<const char *, bool> cases[] = {
        {"https://updates.example/ZelmoVPN.exe", true},
        {"HTTPS://updates.example/a.exe", true},
        {"https://127.0.0.1:8443/a.exe", true},
        {"http://updates.example/a.exe", false},
        {"ftp://updates.example/a.exe", false},
        {"https:///a.exe", false},
        {"https:a.exe", false},
        {"/a.exe", false},
        {"", false},
    };
    for (const auto &[address, trusted] : cases)
        EXPECT_EQ(UpdateChecker::isTrustedHttpsUri(QUrl(QString::fromLatin1(address))), trusted) << address;
}
