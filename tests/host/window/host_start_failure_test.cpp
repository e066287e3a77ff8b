// A host that cannot start the app says why on standard error and ends with 1, without a crash
// and without leaving its tray icon or lock behind.
#include "host_process.h"

#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

struct StartFailure {
    const char *name;
    const char *app;       // built library put at data/app.so, or "" for none
    const char *startCode; // ZELMO_TEST_APP_START_CODE
    const char *message;
};

void PrintTo(const StartFailure &failure, std::ostream *out) {
    *out << failure.name;
}

class HostStartFailure : public ::testing::TestWithParam<StartFailure> {};

TEST_P(HostStartFailure, EndsWithOneAndAMessage) {
    const StartFailure &failure = GetParam();
    HostLayout layout{QString::fromLatin1(failure.app)};
    ASSERT_TRUE(layout.valid());
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    if (*failure.startCode)
        environment.insert("ZELMO_TEST_APP_START_CODE", failure.startCode);
    host.setProcessEnvironment(environment);
    host.start(layout.executable(), {});
    ASSERT_TRUE(host.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return host.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 1);
    const QByteArray error = host.readAllStandardError();
    EXPECT_TRUE(error.contains(failure.message)) << error.toStdString();

    // The lock went with it: the next start is a first start (and fails the same way).
    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(layout.executable(), {});
    ASSERT_TRUE(next.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return next.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(next.exitCode(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostStartFailure,
                         ::testing::Values(StartFailure{"MissingLibrary", "", "",
                                                        "ZelmoVPN: the app library"},
                                           StartFailure{"MissingEntry", "no_entry_app.so", "",
                                                        "has no entry point zelmo_app_main"},
                                           StartFailure{"NotALibrary", "ZelmoVPN", "", "cannot be loaded"},
                                           StartFailure{"AppRefuses", "host_test_app.so", "3",
                                                        "the app did not start (it answered 3)"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
