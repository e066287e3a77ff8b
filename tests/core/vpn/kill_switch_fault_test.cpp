// Whatever step of an activation fails, and wherever the process ends, the next start of the app
// lifts the block. The activation runs in a process of its own (kill_switch_runner) that the test
// ends at the step; the recovery then runs in a new process, as at the next start.
#include "kill_switch_fixture.h"
#include "support/stand_in_commands.h"
#include "support/test_program.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <ostream>
#include <sys/resource.h>

using namespace kill_switch_test;

namespace {

// In the order an activation reaches them. The restore runs only after the activation script has
// failed, so its cases need two prepared scripts.
enum class Step { profileQuery, markerWrite, activationScript, restoreAfterFailure, logAfterBlock };
// With fails, the step reports an error and the process carries on; with processEnds, a signal
// ends the process at that step.
enum class Fault { fails, processEnds };

struct FaultCase {
    const char *name;
    Step step;
    Fault fault;
    bool markerLeft;     // a marker remains after the activation
    const char *printed; // what the activation prints when its process does not end early
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the bytes
// of the struct.
void PrintTo(const FaultCase &c, std::ostream *out) {
    *out << c.name;
}

// A marker remains once it has been written and no restore has succeeded. A failed activation
// script is followed by a working restore, so no marker is left; if that restore fails too, the
// marker stays for the next start. A failed log line does not undo the block, so that activation
// still prints true.
const FaultCase kCases[] = {
    {"ProfileQueryFails", Step::profileQuery, Fault::fails, false, "false\n"},
    {"ProcessEndsDuringProfileQuery", Step::profileQuery, Fault::processEnds, false, nullptr},
    {"MarkerWriteFails", Step::markerWrite, Fault::fails, false, "false\n"},
    {"ProcessEndsAtMarkerWrite", Step::markerWrite, Fault::processEnds, false, nullptr},
    {"ActivationScriptFails", Step::activationScript, Fault::fails, false, "false\n"},
    {"ProcessEndsDuringActivationScript", Step::activationScript, Fault::processEnds, true, nullptr},
    {"RestoreAfterFailedActivationFails", Step::restoreAfterFailure, Fault::fails, true, "false\n"},
    {"ProcessEndsDuringRestoreAfterFailedActivation", Step::restoreAfterFailure, Fault::processEnds, true,
     nullptr},
    {"LogLineAfterBlockFails", Step::logAfterBlock, Fault::fails, true, "true\n"},
    {"ProcessEndsAtLogLineAfterBlock", Step::logAfterBlock, Fault::processEnds, true, nullptr},
};

constexpr int kHeldMs = 10000; // a script the test ends the process during
constexpr int kPauseMs = 2000; // a script during which the test lowers the file-size limit

// From now on the process cannot grow any file: its next write ends it (SIGXFSZ), or fails when
// it ignores that signal. No core file is left behind.
void limitFileWrites(qint64 pid) {
    const rlimit noCore{0, 0};
    ASSERT_EQ(prlimit(static_cast<pid_t>(pid), RLIMIT_CORE, &noCore, nullptr), 0);
    // The current limits are read first so that only the soft limit changes and the hard limit is
    // passed back as it was.
    rlimit size{};
    ASSERT_EQ(prlimit(static_cast<pid_t>(pid), RLIMIT_FSIZE, nullptr, &size), 0);
    size.rlim_cur = 0;
    ASSERT_EQ(prlimit(static_cast<pid_t>(pid), RLIMIT_FSIZE, &size, nullptr), 0);
}

// The path is resolved through symbolic links because the activation script is expected to name
// the running program in that form.
QString runnerPath() {
    return QFileInfo(test_program::path(QStringLiteral("kill_switch_runner"))).canonicalFilePath();
}

class KillSwitchFaultTest : public KillSwitchTest, public ::testing::WithParamInterface<FaultCase> {};

} // namespace

// Each case prepares the scripts' answers, runs an activation up to its step, checks what it left
// behind, and then runs a recovery against the same folders and the same list of calls.
TEST_P(KillSwitchFaultTest, NextStartLiftsTheBlock) {
    const FaultCase &c = GetParam();
    QTemporaryDir workDir;
    ASSERT_TRUE(workDir.isValid());

    StandInCommands commands;
    switch (c.step) {
    case Step::profileQuery:
        if (c.fault == Fault::fails)
            commands.add(
                queryRule().once().exitCode(1).errorOutput("Get-NetFirewallProfile : Access is denied."));
        else
            commands.add(queryRule().once().delayMs(kHeldMs).output(kProfilesJson));
        break;
    // Both faults are prepared alike. The limit is lowered while the query is still running, so
    // the marker is the first write to meet it; the runner's argument decides whether that write
    // fails or ends the process.
    case Step::markerWrite:
        commands.add(queryRule().once().delayMs(kPauseMs).output(kProfilesJson));
        break;
    case Step::activationScript:
        if (c.fault == Fault::fails)
            commands.add(
                activationRule().once().exitCode(1).errorOutput("New-NetFirewallRule : Access is denied."));
        else
            commands.add(activationRule().once().delayMs(kHeldMs));
        break;
    case Step::restoreAfterFailure:
        commands.add(
            activationRule().once().exitCode(1).errorOutput("New-NetFirewallRule : Access is denied."));
        if (c.fault == Fault::fails)
            commands.add(
                restoreRule().once().exitCode(1).errorOutput("Set-NetFirewallProfile : RPC unavailable."));
        else
            commands.add(restoreRule().once().delayMs(kHeldMs));
        break;
    // The pause is in the activation script, after the marker has been written, so the lowered
    // limit hits the log line and not the marker.
    case Step::logAfterBlock:
        commands.add(activationRule().once().delayMs(kPauseMs));
        break;
    }
    // The ordinary answers come after the once() ones, so that the prepared fault applies to a
    // single call and the recovery's restore can succeed.
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule());
    commands.add(restoreRule());

    QStringList arguments{QStringLiteral("activate")};
    const bool writesFail =
        c.fault == Fault::fails && (c.step == Step::markerWrite || c.step == Step::logAfterBlock);
    if (writesFail)
        arguments << QStringLiteral("--fail-oversized-writes");
    RunningProgram activation(QStringLiteral("kill_switch_runner"), arguments, workDir.path());
    ASSERT_TRUE(activation.started());

    // The step is reached when its script has been called.
    const int callsAtStep = c.step == Step::profileQuery || c.step == Step::markerWrite ? 1
                            : c.step == Step::restoreAfterFailure                       ? 3
                                                                                        : 2;
    const bool limitWrites = c.step == Step::markerWrite || c.step == Step::logAfterBlock;
    // Script failures need nothing from outside, as the prepared exit code causes them. For the
    // others the test must act while the script is still held, before its delay runs out.
    if (c.fault == Fault::processEnds || limitWrites) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return commands.calls().size() >= callsAtStep; }, 20000));
        if (limitWrites)
            limitFileWrites(activation.processId());
        else
            ASSERT_EQ(::kill(static_cast<pid_t>(activation.processId()), SIGKILL), 0);
    }
    ASSERT_TRUE(activation.waitForExit(20000));
    if (c.printed) {
        EXPECT_EQ(activation.exitStatus(), QProcess::NormalExit) << activation.standardError().toStdString();
        EXPECT_EQ(activation.standardOutput(), QByteArray(c.printed));
    } else {
        // QProcess reports an end by a signal as CrashExit, which covers both SIGKILL and the
        // file-size signal.
        EXPECT_EQ(activation.exitStatus(), QProcess::CrashExit) << "the process was to end at the step";
        EXPECT_EQ(activation.standardOutput(), QByteArray());
    }
    EXPECT_EQ(QFileInfo::exists(markerPath()), c.markerLeft);
    const QList<StandInCall> activationCalls = commands.calls();
    ASSERT_GE(activationCalls.size(), callsAtStep);
    if (c.step == Step::markerWrite) {
        EXPECT_EQ(activationCalls.size(), 1) << "nothing may run after a marker that was not written";
    }
    if (c.step == Step::logAfterBlock) {
        EXPECT_TRUE(logEntries().isEmpty()) << "the process was to stop at its log line";
    }
    // The second call is the activation script. It is compared in full, since a different program
    // path or marker path would change what the block lets through or when it is undone.
    if (activationCalls.size() >= 2) {
        EXPECT_EQ(activationCalls[1].script(),
                  activationScript(QLatin1Char('\'') + runnerPath() + QLatin1Char('\'')));
    }

    const test_program::Result recovery =
        test_program::run(QStringLiteral("kill_switch_runner"), {QStringLiteral("recover")}, workDir.path());
    ASSERT_TRUE(recovery.finished);
    EXPECT_EQ(recovery.exitCode, 0) << recovery.standardError.toStdString();
    // The recovery prints true only when it found a marker to act on.
    EXPECT_EQ(recovery.standardOutput, c.markerLeft ? QByteArray("true\n") : QByteArray("false\n"));

    EXPECT_FALSE(QFileInfo::exists(markerPath()));
    // The list holds the calls of both processes. When only the activation script failed, the last
    // change is the activation's own restore, and the recovery adds none; otherwise it is the
    // recovery's.
    const QList<StandInCall> changes = firewallChanges(commands.calls());
    if (activationCalls.size() >= 2) {
        ASSERT_FALSE(changes.isEmpty());
        EXPECT_EQ(changes.constLast().script(), savedProfilesRestoreScript());
    } else {
        EXPECT_TRUE(changes.isEmpty()) << "the firewall was never to be changed";
    }
}

// The case names become part of the test names, so they must be unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(EveryStep, KillSwitchFaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase> &info) {
                             return std::string(info.param.name);
                         });
