/*
 * Checks how a fetched version record becomes a required offer, an optional offer or no offer at
 * all. The fetch is handed in as a coroutine function, so each case supplies its own record or
 * failure without a server. The log text is read afterwards to tell a quiet "nothing to offer"
 * from a failed fetch.
 */
#include "core/common/app_error.h"
#include "core/updates/update_checker.h"

#include "support/wait_for.h"
#include "update_test_support.h"

#include <gtest/gtest.h>

namespace {

UpdateChecker::VersionFetch answering(AppVersionInfo info, int *calls) {
    // The captures live in the closure and not in the coroutine frame, so the returned function
    // must outlive the task it starts, and so must the counter behind the pointer.
    return [info, calls]() -> QCoro::Task<AppVersionInfo> {
        ++*calls;
        co_return AppVersionInfo(info);
    };
}

AppVersionInfo record(const char *latest, const char *minimum) {
    AppVersionInfo info;
    info.latestVersion = QString::fromLatin1(latest);
    info.minVersion = QString::fromLatin1(minimum);
    info.downloadUrl = QStringLiteral("https://updates.example/ZelmoVPN-setup.exe");
    info.changelog = QStringLiteral("Faster connects");
    return info;
}

} // namespace

TEST(StartupUpdate, OffersRequiredNewerOrNothing) {
    struct Case {
        const char *latest;
        const char *minimum;
        bool offered;
        bool required;
    };
    // A minimum of 1.3.1 does not force an update but 1.3.2 does, so the running version counts as
    // at least 1.3.1 and below 1.3.2. "v1.4" shows that a leading v and a missing third number are
    // accepted.
    const Case cases[] = {
        {"1.4.0", "1.0.0", true, false},
        {"v1.4", "1.0.0", true, false},
        {"1.4.0", "1.3.2", true, true},
        // Required even when the latest version is written as not newer.
        {"1.3.1", "1.3.2", true, true},
        {"1.3.1", "1.0.0", false, false},
        {"1.2.0", "1.3.1", false, false},
    };
    for (const Case &c : cases) {
        int calls = 0;
        const AppVersionInfo info = record(c.latest, c.minimum);
        const std::optional<StartupUpdate> update =
            test::waitFor(UpdateChecker::findStartupUpdate(answering(info, &calls)));
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(update.has_value(), c.offered) << c.latest << " " << c.minimum;
        if (update) {
            EXPECT_EQ(update->info, info);
            EXPECT_EQ(update->required, c.required) << c.latest << " " << c.minimum;
        }
    }
    EXPECT_FALSE(allLogText().contains("Update check failed"));
}

TEST(StartupUpdate, AFailedFetchIsLoggedAndOffersNothing) {
    const UpdateChecker::VersionFetch failing = []() -> QCoro::Task<AppVersionInfo> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
        // exception is therefore delivered when the task is awaited, not when the function is
        // called.
        throw AppError(QStringLiteral("backend unreachable"));
        co_return AppVersionInfo();
    };

    EXPECT_EQ(test::waitFor(UpdateChecker::findStartupUpdate(failing)), std::nullopt);

    const QByteArray log = allLogText();
    EXPECT_TRUE(log.contains("WARN  Update check failed: backend unreachable\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("update check | backend unreachable\n")) << log.toStdString();
    // An empty fetch function also ends in no offer.
    EXPECT_EQ(test::waitFor(UpdateChecker::findStartupUpdate({})), std::nullopt);
}
