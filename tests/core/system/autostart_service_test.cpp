/*
 * Checks AutostartService by the schtasks command lines it runs and by how it turns their exit
 * codes into true or false. StandInCommands answers in place of the real program and records each
 * run, so no scheduled task is touched. Enabling and disabling both first delete a task under an
 * earlier name, and the outcome of that step must not affect the result. The path of the
 * executable is a process-wide override that the fixture sets and removes around each test.
 */
#include "core/system/autostart_service.h"

#include "support/stand_in_commands.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <optional>

namespace {

const QStringList queryArgs{"/Query", "/TN", "ZelmoVPN"};
// Deletes the task under its earlier name, which would otherwise start the program beside the
// current one. With /F schtasks does not stop to ask for confirmation.
const QStringList deleteEarlierArgs{"/Delete", "/TN", "Korvane", "/F"};
const QStringList deleteArgs{"/Delete", "/TN", "ZelmoVPN", "/F"};

// The path arrives with its double quotes already around it. They are part of the /TR value,
// because the scheduler would otherwise split a path such as "/opt/a b/x.exe" at the space.
QStringList createArgs(const QString &quotedPath) {
    return {"/Create", "/TN", "ZelmoVPN", "/TR", quotedPath, "/SC", "ONLOGON", "/RL", "HIGHEST", "/F"};
}

StandInRule schtasks(const QStringList &args, int exitCode) {
    return StandInRule::forProgram("schtasks").withArgs(args).exitCode(exitCode);
}

// Keeps the order of the runs, so a comparison with a list checks the sequence as well as the
// arguments.
QList<QStringList> schtasksCalls(const StandInCommands &commands) {
    QList<QStringList> calls;
    for (const StandInCall &call : commands.calls(QStringLiteral("schtasks")))
        calls.append(call.args);
    return calls;
}

// Gives each test its own rules and a fixed path, so the expected command lines do not depend on
// where the test program lies.
class AutostartServiceTest : public ::testing::Test {
protected:
    void SetUp() override { AutostartService::setExecutablePathForTesting(executable); }
    // The override outlives the fixture, so it is removed to bring back the default path.
    void TearDown() override { AutostartService::setExecutablePathForTesting(std::nullopt); }

    // Spaces, an apostrophe and double quotes: still one argument, passed on unchanged.
    const QString executable = QStringLiteral("/opt/Zelmo VPN/it's \"here\"/ZelmoVPN.exe");
    StandInCommands commands;
};

} // namespace

TEST_F(AutostartServiceTest, IsEnabledAsksForTheTaskByName) {
    struct Case {
        int exitCode;
        bool enabled;
    } cases[] = {{0, true}, {1, false}, {5, false}};
    // Only exit code 0 means that the task exists. Code 5 shows that another failure is also
    // reported as disabled and not as an error.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exitCode);
        commands.setRules({schtasks(queryArgs, c.exitCode)});
        // Leaves just this pass's run in the record, so the check also catches a second, needless
        // query.
        commands.clearCalls();
        EXPECT_EQ(test::waitFor(AutostartService::isEnabled()), c.enabled);
        EXPECT_EQ(schtasksCalls(commands), QList<QStringList>{queryArgs});
    }
}

TEST_F(AutostartServiceTest, EnableRemovesTheEarlierTaskThenCreatesTheTask) {
    struct Case {
        int earlierExitCode;
        int createExitCode;
        bool enabled;
    } cases[] = {{1, 0, true}, {0, 0, true}, {0, 1, false}, {1, 5, false}};
    // The creation alone decides: {1, 0} is true although there was no earlier task, and {0, 1} is
    // false although one was removed.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.earlierExitCode << " " << c.createExitCode);
        commands.setRules(
            {schtasks(deleteEarlierArgs, c.earlierExitCode),
             schtasks(createArgs(QLatin1Char('"') + executable + QLatin1Char('"')), c.createExitCode)});
        commands.clearCalls();
        EXPECT_EQ(test::waitFor(AutostartService::enable()), c.enabled);
        // Both runs are expected in each case, so a failed deletion must not stop the creation.
        EXPECT_EQ(schtasksCalls(commands),
                  (QList<QStringList>{deleteEarlierArgs,
                                      createArgs(QLatin1Char('"') + executable + QLatin1Char('"'))}));
    }
}

TEST_F(AutostartServiceTest, EnableTwiceReplacesTheTaskBothTimes) {
    commands.add(schtasks(deleteEarlierArgs, 1));
    commands.add(schtasks(createArgs(QLatin1Char('"') + executable + QLatin1Char('"')), 0));
    EXPECT_TRUE(test::waitFor(AutostartService::enable()));
    EXPECT_TRUE(test::waitFor(AutostartService::enable()));
    const QList<QStringList> calls = schtasksCalls(commands);
    // Two runs for each call of enable(): the deletions are at 0 and 2, the creations at 1 and 3.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[1].last(), QStringLiteral("/F")); // replace whatever is there
    EXPECT_EQ(calls[3], calls[1]);
}

TEST_F(AutostartServiceTest, DisableRemovesTheEarlierTaskThenTheTask) {
    struct Case {
        int earlierExitCode;
        int deleteExitCode;
        bool disabled;
    } cases[] = {{1, 0, true}, {0, 0, true}, {0, 1, false}, {1, 1, false}};
    // In {0, 1} the earlier task was removed but the current one was not, and the result is false:
    // removing the old name does not count as disabling.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.earlierExitCode << " " << c.deleteExitCode);
        commands.setRules(
            {schtasks(deleteEarlierArgs, c.earlierExitCode), schtasks(deleteArgs, c.deleteExitCode)});
        commands.clearCalls();
        EXPECT_EQ(test::waitFor(AutostartService::disable()), c.disabled);
        EXPECT_EQ(schtasksCalls(commands), (QList<QStringList>{deleteEarlierArgs, deleteArgs}));
    }
}

TEST_F(AutostartServiceTest, DisableOfAMissingTaskReportsFalse) {
    // The task exists once: the first query and delete find it, later ones do not.
    commands.add(schtasks(queryArgs, 0).once());
    // The one-time rules come before the lasting ones, so the first run uses them up and the next
    // falls through to exit code 1.
    commands.add(schtasks(deleteArgs, 0).once());
    commands.add(schtasks(queryArgs, 1));
    commands.add(schtasks(deleteArgs, 1));
    commands.add(schtasks(deleteEarlierArgs, 1));

    EXPECT_TRUE(test::waitFor(AutostartService::isEnabled()));
    EXPECT_TRUE(test::waitFor(AutostartService::disable()));
    EXPECT_FALSE(test::waitFor(AutostartService::isEnabled()));
    EXPECT_FALSE(test::waitFor(AutostartService::disable()));
}

TEST_F(AutostartServiceTest, TaskStartsTheRunningExecutableByDefault) {
    // Undoes the path set by SetUp(), so that the service has to find its own executable.
    AutostartService::setExecutablePathForTesting(std::nullopt);
    const QString quoted = QLatin1Char('"') +
                           QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
                           QLatin1Char('"');
    commands.add(schtasks(deleteEarlierArgs, 0));
    commands.add(schtasks(createArgs(quoted), 0));
    EXPECT_TRUE(test::waitFor(AutostartService::enable()));
    const QList<QStringList> calls = schtasksCalls(commands);
    ASSERT_EQ(calls.size(), 2);
    // Index 4 is the value after /TR: /Create, /TN, the task name and /TR take 0 to 3.
    EXPECT_EQ(calls[1].at(4), quoted);
}

TEST(AutostartServiceWithoutSchtasks, EverySwitchReportsFalse) {
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    const QByteArray savedPath = qgetenv("PATH");
    // An existing but empty folder as the whole PATH makes the search for schtasks fail. The
    // results are collected first so that PATH is back before they are checked.
    qputenv("PATH", empty.path().toUtf8());
    const bool enabled = test::waitFor(AutostartService::isEnabled());
    const bool enable = test::waitFor(AutostartService::enable());
    const bool disable = test::waitFor(AutostartService::disable());
    qputenv("PATH", savedPath);
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(enable);
    EXPECT_FALSE(disable);
}
