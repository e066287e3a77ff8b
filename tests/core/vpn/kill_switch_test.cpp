#include "core/vpn/kill_switch.h"

#include "kill_switch_fixture.h"
#include "support/file_size_limit.h"
#include "support/powershell_probe.h"
#include "support/stand_in_commands.h"
#include "support/undeletable_entries.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

#include <sys/stat.h>

using namespace kill_switch_test;

namespace {

// The single quotes are part of the value, because activationScript puts a path into the expected
// script exactly as it is given.
const QString kApp = QStringLiteral("'/opt/zelmo/ZelmoVPN.exe'");

// Runs a kill-switch operation in the background and notes when it has ended.
QCoro::Task<> track(QCoro::Task<bool> operation, QString name, QStringList *finished,
                    std::optional<bool> *result) {
    // The operation is a by-value parameter, so it lives in this coroutine's frame while it is
    // suspended. The two pointers have no such protection: what they point to must outlive the
    // operation.
    const bool value = co_await std::move(operation);
    *result = value;
    // Names are appended in the order the operations end, which is what the queue tests compare.
    finished->append(name);
}

// qWaitFor keeps the event loop running between checks, so the coroutines under test can go on
// while the test waits. It gives up with false after timeoutMs.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// The file stays empty, since the tests need only its existence. A failed ASSERT here returns from
// this helper alone: the failure is recorded, but the calling test carries on.
void createFile(const QString &path) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList scriptsOf(const QList<StandInCall> &calls) {
    QStringList scripts;
    for (const StandInCall &call : calls) {
        // Checking the switches here lets the callers compare script texts alone. EXPECT rather
        // than ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(call.hasStandardPowerShellSwitches()) << call.args.join(' ').toStdString();
        scripts << call.script();
    }
    return scripts;
}

// A complete marker in the form an activation writes, but with a fixed time, so that tests can
// compare it byte for byte after an operation that must keep it.
QByteArray markerWithSavedProfiles() {
    return (QStringLiteral(R"({"version":3,"createdAt":"2026-03-07T09:05:41.123Z","profiles":)") +
            kMarkerProfilesJson + QLatin1Char('}'))
        .toUtf8();
}

} // namespace

// The marker text is not even JSON: that the marker has content is enough for activation to answer
// true. Parsing or rewriting it here could replace the original policy with the already blocked
// one.
TEST_F(KillSwitchTest, ActivationWithAMarkerAlreadyThereRunsNothingAndKeepsTheSavedPolicy) {
    StandInCommands commands;
    commands.add(StandInRule::anyProgram());
    writeMarker("saved policy");

    EXPECT_TRUE(test::waitFor(KillSwitch::activateKillSwitch()));
    EXPECT_TRUE(commands.calls().isEmpty());
    EXPECT_EQ(marker(), QByteArray("saved policy"));
    EXPECT_TRUE(logEntries().isEmpty());
}

TEST_F(KillSwitchTest, ActivationSavesTheProfilesToDiskBeforeItBlocks) {
    StandInCommands commands;
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule());
    // The probe notes the state of the listed files as each script starts. In seen(call, path)
    // both indexes count from 0, so seen(1, 0) is the marker at the start of the second script.
    PowerShellProbe probe(commands, {markerPath()});

    // The two readings enclose the activation, so the time in the marker has to lie between them,
    // ends included.
    const DateTime before = DateTime::now();
    EXPECT_TRUE(test::waitFor(KillSwitch::activateKillSwitch()));
    const DateTime after = DateTime::now();

    const QList<StandInCall> calls = commands.calls("powershell");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].args, StandInCall::standardPowerShellArgs(profileQueryScript()));
    EXPECT_EQ(calls[1].args, StandInCall::standardPowerShellArgs(activationScript(kApp)));

    const std::optional<QByteArray> written = marker();
    ASSERT_TRUE(written);
    // Group 1 is the creation time in UTC with three or six decimals, group 2 everything between
    // "profiles": and the last brace. The anchors make any extra or reordered field fail the
    // match.
    static const QRegularExpression form(QStringLiteral(
        R"re(^[{]"version":3,"createdAt":"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[.]\d{3}(?:\d{3})?Z)","profiles":(.*)[}]$)re"));
    const QRegularExpressionMatch match = form.match(QString::fromUtf8(*written));
    ASSERT_TRUE(match.hasMatch()) << written->toStdString();
    EXPECT_EQ(match.captured(2), kMarkerProfilesJson);
    const std::optional<DateTime> createdAt = DateTime::parse(match.captured(1));
    ASSERT_TRUE(createdAt);
    EXPECT_TRUE(createdAt->isUtc());
    // Compared in whole milliseconds because the marker may hold three decimals while the clock
    // reading is finer.
    EXPECT_GE(createdAt->millisecondsSinceEpoch(), before.millisecondsSinceEpoch());
    EXPECT_LE(createdAt->millisecondsSinceEpoch(), after.millisecondsSinceEpoch());

    // What was on disk as each script started.
    ASSERT_EQ(probe.callCount(), 2);
    // No marker while the query runs, and the complete one before the block script starts. If the
    // process died during the block, the original policy would already be on disk for a recovery.
    EXPECT_EQ(probe.seen(0, 0), std::nullopt);
    EXPECT_EQ(probe.seen(1, 0), written);

    EXPECT_EQ(logEntries(), QStringList{"WARN  Kill switch activated; original firewall policy saved"});
}

TEST_F(KillSwitchTest, ActivationAllowsOnlyTheEnginesThatAreInstalled) {
    struct Case {
        bool xray;
        bool singbox;
    };
    for (const Case c : std::vector<Case>{{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(testing::Message() << "xray " << c.xray << ", sing-box " << c.singbox);
        // The previous round left its marker, and with one in place activation would answer true
        // without starting a script, so the call count would be 0 instead of 2.
        QFile::remove(markerPath());
        const QString xray = localAppDataFolder() + QStringLiteral("/ZelmoVPN/xray/xray.exe");
        const QString singbox = localAppDataFolder() + QStringLiteral("/ZelmoVPN/bin/sing-box.exe");
        // Both engines are removed first so that no round inherits files: without this, {false,
        // true} would still find the xray.exe made for {true, false}.
        QFile::remove(xray);
        QFile::remove(singbox);
        if (c.xray)
            createFile(xray);
        if (c.singbox)
            createFile(singbox);
        // Other files in the engine folders are not what the rules allow.
        createFile(localAppDataFolder() + QStringLiteral("/ZelmoVPN/xray/wintun.dll"));

        // Created anew in each round, so the calls counted below belong to this round alone.
        StandInCommands commands;
        commands.add(queryRule().output(kProfilesJson));
        commands.add(activationRule());
        EXPECT_TRUE(test::waitFor(KillSwitch::activateKillSwitch()));

        const QList<StandInCall> calls = commands.calls();
        ASSERT_EQ(calls.size(), 2);
        // An engine that is not installed is passed as an empty string and gives an empty line.
        // For {true, false} the expected script has the xray path filled in and the sing-box line
        // empty.
        EXPECT_EQ(calls[1].script(),
                  activationScript(kApp, c.xray ? QLatin1Char('\'') + xray + QLatin1Char('\'') : QString(),
                                   c.singbox ? QLatin1Char('\'') + singbox + QLatin1Char('\'') : QString()));
    }
}

TEST_F(KillSwitchTest, EnginesAreLookedForInTheTemporaryFolderWithoutLocalAppData) {
    // The variable is set but empty, and the engine folder then falls back to the temporary
    // folder.
    qputenv("LOCALAPPDATA", "");
    const QString xray = QDir::tempPath() + QStringLiteral("/ZelmoVPN/xray/xray.exe");
    createFile(xray);
    StandInCommands commands;
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule());

    EXPECT_TRUE(test::waitFor(KillSwitch::activateKillSwitch()));
    // Removed before the checks, because a failing ASSERT leaves the test at once and the folder
    // would stay in the shared temporary folder.
    QDir(QDir::tempPath() + QStringLiteral("/ZelmoVPN")).removeRecursively();

    const QList<StandInCall> calls = commands.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].script(), activationScript(kApp, QLatin1Char('\'') + xray + QLatin1Char('\'')));
}

TEST_F(KillSwitchTest, AppRuleAllowsTheRunningExecutable) {
    // An empty path takes away the test's replacement, so the rule has to name the program that is
    // really running.
    KillSwitch::setExecutablePathForTesting({});
    StandInCommands commands;
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule());

    EXPECT_TRUE(test::waitFor(KillSwitch::activateKillSwitch()));

    const QString executable = QCoreApplication::applicationFilePath();
    // The expected text below wraps the path in quotes without doubling any inside it, so it is
    // right only for a path that has none.
    ASSERT_FALSE(executable.contains(QLatin1Char('\'')));
    const QList<StandInCall> calls = commands.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].script(), activationScript(QLatin1Char('\'') + executable + QLatin1Char('\'')));
}

TEST_F(KillSwitchTest, ProgramPathsReachTheScriptAsQuotedTextOnly) {
    struct Case {
        QString folder; // a folder name inside the test folder
        QString quoted; // how that name must appear between the quotes
    };
    // Inside a single-quoted PowerShell string only quotes are special: $(...) and backticks are
    // plain text and must come through unchanged. PowerShell also takes the typographic quotes
    // U+2018 to U+201B as single quotes, so they are doubled like the straight one: it's becomes
    // 'it''s'. A single one left undoubled would end the string and let the rest of the folder
    // name run as code.
    const std::vector<Case> cases{
        {QStringLiteral("it's"), QStringLiteral("it''s")},
        {QStringLiteral("x'; Remove-NetFirewallRule -All; '"),
         QStringLiteral("x''; Remove-NetFirewallRule -All; ''")},
        {QStringLiteral("$(Stop-Computer)"), QStringLiteral("$(Stop-Computer)")},
        {QStringLiteral("`$env:TEMP`n; Set-NetFirewallProfile -Enabled False"),
         QStringLiteral("`$env:TEMP`n; Set-NetFirewallProfile -Enabled False")},
        {QString::fromUtf8("Zelmo\u2019s \u2018app\u2019 \u201a\u201b"),
         QString::fromUtf8("Zelmo\u2019\u2019s \u2018\u2018app\u2019\u2019 \u201a\u201a\u201b\u201b")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString base = root.filePath(c.folder);
        // Only the opening quote is added here; the closing one comes with the file name appended
        // to each expected path below.
        const QString quotedBase = QLatin1Char('\'') + root.path() + QLatin1Char('/') + c.quoted;
        KillSwitch::setExecutablePathForTesting(base + QStringLiteral("/ZelmoVPN.exe"));
        // The same folder holds the program and both engines, so all three paths in the script go
        // through the quoting.
        qputenv("LOCALAPPDATA", QFile::encodeName(base));
        createFile(base + QStringLiteral("/ZelmoVPN/xray/xray.exe"));
        createFile(base + QStringLiteral("/ZelmoVPN/bin/sing-box.exe"));
        // A marker from the previous case would make this activation return before it builds a
        // script.
        QFile::remove(markerPath());

        StandInCommands commands;
        commands.add(queryRule().output(kProfilesJson));
        commands.add(activationRule());
        EXPECT_TRUE(test::waitFor(KillSwitch::activateKillSwitch()));

        const QList<StandInCall> calls = commands.calls();
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[1].script(),
                  activationScript(quotedBase + QStringLiteral("/ZelmoVPN.exe'"),
                                   quotedBase + QStringLiteral("/ZelmoVPN/xray/xray.exe'"),
                                   quotedBase + QStringLiteral("/ZelmoVPN/bin/sing-box.exe'")));
    }
}

// The query itself succeeds, but Public is missing from its answer. The answer is refused before
// the marker is written, as a marker with two profiles could not bring back the third one's
// settings.
TEST_F(KillSwitchTest, ProfileQueryWithTwoProfilesFailsAndLeavesNoMarker) {
    StandInCommands commands;
    commands.add(queryRule().output(
        R"([{"Name":"Domain","DefaultOutboundAction":"Allow","Enabled":"True"},{"Name":"Private","DefaultOutboundAction":"Allow","Enabled":"True"}])"));
    commands.add(activationRule());

    EXPECT_FALSE(test::waitFor(KillSwitch::activateKillSwitch()));

    EXPECT_EQ(scriptsOf(commands.calls()), QStringList{profileQueryScript()});
    EXPECT_EQ(marker(), std::nullopt);
    EXPECT_EQ(logEntries(),
              QStringList{"ERROR  Failed to activate kill switch | All firewall profiles are required"});
}

TEST_F(KillSwitchTest, ProfileQueryThatFailsLeavesTheFirewallAlone) {
    StandInCommands commands;
    // The output is a complete, valid answer, so only the exit code can make the query fail. The
    // error output ends up in the log entry.
    commands.add(queryRule()
                     .exitCode(1)
                     .output(kProfilesJson)
                     .errorOutput("Get-NetFirewallProfile : Access is denied."));
    commands.add(activationRule());

    EXPECT_FALSE(test::waitFor(KillSwitch::activateKillSwitch()));

    EXPECT_EQ(scriptsOf(commands.calls()), QStringList{profileQueryScript()});
    EXPECT_EQ(marker(), std::nullopt);
    EXPECT_EQ(logEntries(),
              QStringList{"ERROR  Failed to activate kill switch | Could not read Windows Firewall "
                          "policy: Get-NetFirewallProfile : Access is denied."});
}

TEST_F(KillSwitchTest, WithoutPowerShellNothingChangesAndTheMarkerStays) {
    QTemporaryDir emptyFolder;
    ASSERT_TRUE(emptyFolder.isValid());
    // PATH belongs to the whole process, so results are only collected until it is put back. A
    // failing ASSERT in between would leave later tests without their programs.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(emptyFolder.path()));

    const bool activated = test::waitFor(KillSwitch::activateKillSwitch());
    // Read now, because the next line writes a marker for the deactivation and would hide one left
    // by the activation.
    const std::optional<QByteArray> markerAfterActivation = marker();
    writeMarker(markerWithSavedProfiles());
    const bool deactivated = test::waitFor(KillSwitch::deactivateKillSwitch());
    qputenv("PATH", path);

    EXPECT_FALSE(activated);
    EXPECT_EQ(markerAfterActivation, std::nullopt);
    EXPECT_FALSE(deactivated);
    EXPECT_EQ(marker(), markerWithSavedProfiles());
    const QStringList entries = logEntries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(
        entries[0].startsWith("ERROR  Failed to activate kill switch | Could not start \"powershell\""))
        << entries[0].toStdString();
    EXPECT_TRUE(
        entries[1].startsWith("ERROR  Failed to restore Windows Firewall | Could not start \"powershell\""))
        << entries[1].toStdString();
}

// A block script that fails may already have changed part of the firewall, so the activation
// undoes it from the marker it has just written. The answer is still false, although the restore
// succeeds.
TEST_F(KillSwitchTest, FailingActivationScriptIsFollowedByTheRestoreFromTheMarker) {
    StandInCommands commands;
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule().exitCode(1).errorOutput("New-NetFirewallRule : Access is denied."));
    commands.add(restoreRule());
    PowerShellProbe probe(commands, {markerPath()});

    EXPECT_FALSE(test::waitFor(KillSwitch::activateKillSwitch()));

    const QList<StandInCall> calls = commands.calls();
    EXPECT_EQ(scriptsOf(calls),
              (QStringList{profileQueryScript(), activationScript(kApp), savedProfilesRestoreScript()}));
    ASSERT_EQ(probe.callCount(), 3);
    // Deleting the marker before the restore had succeeded would lose the saved policy if the
    // restore failed or the process died.
    EXPECT_TRUE(probe.seen(2, 0)) << "the restore runs while the marker is still there";
    EXPECT_EQ(marker(), std::nullopt);
    // A failed block script is logged with a colon and its error output, while a failed query is
    // logged after a bar. The successful restore adds no entry of its own.
    EXPECT_EQ(logEntries(),
              QStringList{"ERROR  Failed to activate kill switch: New-NetFirewallRule : Access is denied."});
}

TEST_F(KillSwitchTest, FailedRestoreKeepsTheMarkerAndTheNextDeactivationRetries) {
    StandInCommands commands;
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule().exitCode(1).errorOutput("New-NetFirewallRule : Access is denied."));
    // This rule answers one call only, so the first restore fails and the second one falls through
    // to the plain rule below. In all four scripts run: query, block, failed restore, successful
    // restore.
    commands.add(restoreRule().once().exitCode(1).errorOutput(
        "Set-NetFirewallProfile : The RPC server is unavailable."));
    commands.add(restoreRule());

    EXPECT_FALSE(test::waitFor(KillSwitch::activateKillSwitch()));
    const std::optional<QByteArray> kept = marker();
    ASSERT_TRUE(kept);
    // Only the end is compared, since the creation time before it differs from run to run.
    EXPECT_TRUE(kept->endsWith(QStringLiteral(R"("profiles":%1})").arg(kMarkerProfilesJson).toUtf8()))
        << kept->toStdString();
    EXPECT_EQ(logEntries(),
              (QStringList{
                  "ERROR  Failed to activate kill switch: New-NetFirewallRule : Access is denied.",
                  "ERROR  Failed to restore Windows Firewall: Set-NetFirewallProfile : The RPC server "
                  "is unavailable.",
              }));

    EXPECT_TRUE(test::waitFor(KillSwitch::deactivateKillSwitch()));
    EXPECT_EQ(scriptsOf(commands.calls()),
              (QStringList{profileQueryScript(), activationScript(kApp), savedProfilesRestoreScript(),
                           savedProfilesRestoreScript()}));
    EXPECT_EQ(marker(), std::nullopt);
    // value(2) gives an empty string when there are fewer than three entries, so a missing entry
    // fails the check instead of reading past the end of the list.
    EXPECT_EQ(logEntries().value(2), "INFO  Kill switch deactivated");
}

// With nothing to lift, deactivation counts as done and answers true. Recovery answers false in
// the same state, because its answer tells whether something was recovered.
TEST_F(KillSwitchTest, DeactivationWithoutMarkerRunsAndLogsNothing) {
    StandInCommands commands;
    commands.add(StandInRule::anyProgram());

    EXPECT_TRUE(test::waitFor(KillSwitch::deactivateKillSwitch()));
    EXPECT_TRUE(commands.calls().isEmpty());
    EXPECT_TRUE(logEntries().isEmpty());
}

// No rule answers a profile query here: the restore must take the policy from the marker alone.
TEST_F(KillSwitchTest, DeactivationRestoresTheSavedPolicyAndDeletesTheMarker) {
    StandInCommands commands;
    commands.add(restoreRule());
    writeMarker(markerWithSavedProfiles());

    EXPECT_TRUE(test::waitFor(KillSwitch::deactivateKillSwitch()));
    EXPECT_EQ(scriptsOf(commands.calls()), QStringList{savedProfilesRestoreScript()});
    EXPECT_EQ(marker(), std::nullopt);
    EXPECT_EQ(logEntries(), QStringList{"INFO  Kill switch deactivated"});
}

TEST_F(KillSwitchTest, RecoveryWithoutMarkerRunsNothing) {
    StandInCommands commands;
    commands.add(StandInRule::anyProgram());

    EXPECT_FALSE(test::waitFor(KillSwitch::recoverKillSwitchIfNeeded()));
    EXPECT_TRUE(commands.calls().isEmpty());
    EXPECT_TRUE(logEntries().isEmpty());
}

TEST_F(KillSwitchTest, RecoveryRestoresWhatTheMarkerSays) {
    struct Case {
        QByteArray marker;
        QString script;
    };
    // The second marker names only Private, saved as Block, so that line carries both saved
    // values; Domain and Public are set to Allow with no -Enabled, as their state was not saved. A
    // marker of one space has content and still counts as a stuck block, unlike an empty one.
    // Cut-off JSON, bytes that are not UTF-8 and an empty profile list all end in the default
    // restore.
    const std::vector<Case> cases{
        {markerWithSavedProfiles(), savedProfilesRestoreScript()},
        // The profiles the marker names, and the others to the default: the block switched all
        // three.
        {R"({"version":3,"createdAt":"2026-03-07T09:05:41.123Z","profiles":[{"name":"Private","outboundAction":"Block","enabled":true}]})",
         restoreScript(
             {"Set-NetFirewallProfile -Profile 'Private' -DefaultOutboundAction 'Block' -Enabled True",
              "Set-NetFirewallProfile -Profile 'Domain' -DefaultOutboundAction 'Allow'",
              "Set-NetFirewallProfile -Profile 'Public' -DefaultOutboundAction 'Allow'"})},
        // A marker without JSON (a foreign file) allows every profile again.
        {" ", defaultRestoreScript()},
        {"{\"version\":3,\"createdAt\":\"2026-03-07T09:05", defaultRestoreScript()},
        {"\xff\xfe garbage", defaultRestoreScript()},
        {R"({"version":3,"profiles":[]})", defaultRestoreScript()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.marker.toStdString());
        // logEntries returns everything logged so far, so without this the second case would also
        // see the first one's entry.
        QDir(appDataFolder() + QStringLiteral("/ZelmoVPN/logs")).removeRecursively();
        writeMarker(c.marker);
        StandInCommands commands;
        commands.add(restoreRule());

        EXPECT_TRUE(test::waitFor(KillSwitch::recoverKillSwitchIfNeeded()));
        EXPECT_EQ(scriptsOf(commands.calls()), QStringList{c.script});
        EXPECT_EQ(marker(), std::nullopt);
        EXPECT_EQ(logEntries(), QStringList{"WARN  Recovered stuck kill switch from previous session"});
    }
}

// False here means that the block may still be in place. The marker has to stay unchanged byte for
// byte, or the next try could not restore the saved policy.
TEST_F(KillSwitchTest, FailedRecoveryKeepsTheMarkerForTheNextTry) {
    StandInCommands commands;
    commands.add(
        restoreRule().exitCode(1).errorOutput("Set-NetFirewallProfile : The RPC server is unavailable."));
    writeMarker(markerWithSavedProfiles());

    EXPECT_FALSE(test::waitFor(KillSwitch::recoverKillSwitchIfNeeded()));
    EXPECT_EQ(scriptsOf(commands.calls()), QStringList{savedProfilesRestoreScript()});
    EXPECT_EQ(marker(), markerWithSavedProfiles());
    EXPECT_EQ(
        logEntries(),
        QStringList{"ERROR  Failed to restore Windows Firewall: Set-NetFirewallProfile : The RPC server is "
                    "unavailable."});
}

// A marker held for a moment (by a scanner or a backup tool) is waited for, and the saved policy
// restored rather than the defaults. A folder stands where the marker should be, which opens as a
// file for no user, until a timer puts the marker in its place.
TEST_F(KillSwitchTest, MarkerUnreadableForAMomentIsRestoredAsSaved) {
    // Public is saved as Block on purpose: the default restore would allow it, so the script shows
    // whether the saved policy or the defaults were used.
    const QByteArray saved = R"({"version":3,"createdAt":"2026-03-07T09:05:41.123Z","profiles":[)"
                             R"({"name":"Domain","outboundAction":"Allow","enabled":true},)"
                             R"({"name":"Private","outboundAction":"Allow","enabled":true},)"
                             R"({"name":"Public","outboundAction":"Block","enabled":true}]})";
    ASSERT_TRUE(QDir().mkpath(markerPath()));
    StandInCommands commands;
    commands.add(restoreRule());
    // It fires from the event loop that waitUntil runs below. 300 ms is long enough for the first
    // read to fail and well within the second or so of retries.
    QTimer readable;
    readable.setSingleShot(true);
    QObject::connect(&readable, &QTimer::timeout, [this, &saved] {
        QDir(markerPath()).removeRecursively();
        writeMarker(saved);
    });
    readable.start(300);

    QStringList finished;
    std::optional<bool> recovered;
    std::optional<bool> deactivated;
    // A QCoro task starts running when it is called, so the recovery is first in the queue and the
    // deactivation second.
    auto recovery = track(KillSwitch::recoverKillSwitchIfNeeded(), "recover", &finished, &recovered);
    // Arrives while the recovery waits for the marker, and waits its turn.
    auto deactivation = track(KillSwitch::deactivateKillSwitch(), "deactivate", &finished, &deactivated);
    ASSERT_TRUE(waitUntil([&] { return recovered.has_value() && deactivated.has_value(); }));

    EXPECT_EQ(recovered, true);
    EXPECT_EQ(deactivated, true);
    EXPECT_EQ(finished, (QStringList{"recover", "deactivate"}));
    // One restore script for two operations: the recovery deletes the marker, and the deactivation
    // then finds none and answers true without running or logging anything.
    EXPECT_EQ(
        scriptsOf(commands.calls()),
        QStringList{restoreScript(
            {"Set-NetFirewallProfile -Profile 'Domain' -DefaultOutboundAction 'Allow' -Enabled True",
             "Set-NetFirewallProfile -Profile 'Private' -DefaultOutboundAction 'Allow' -Enabled True",
             "Set-NetFirewallProfile -Profile 'Public' -DefaultOutboundAction 'Block' -Enabled True"})});
    // Looks at the path itself, so a folder still standing there would fail the check as well.
    EXPECT_FALSE(QFileInfo::exists(markerPath()));
    EXPECT_EQ(logEntries(), QStringList{"WARN  Recovered stuck kill switch from previous session"});
}

// A marker that stays unreadable is given up after about a second: the defaults are restored, as
// for a marker that cannot be understood, so the block does not stay for good.
TEST_F(KillSwitchTest, MarkerThatStaysUnreadableRestoresTheDefaults) {
    struct Case {
        const char *name;
        bool folder;    // a folder in its place, which cannot be deleted either; else a socket
        bool recovered; // the recovery's answer
    };
    const std::vector<Case> cases{{"folder", true, false}, {"socket", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the folder left in the marker's place by the first case, along with its log.
        QDir(appDataFolder() + QStringLiteral("/ZelmoVPN")).removeRecursively();
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(markerPath()));
        } else {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(markerPath()).absolutePath()));
            // A socket node cannot be opened as a file, not even by root, but it can be deleted
            // like one. That separates a marker that cannot be read from one that cannot be
            // removed.
            ASSERT_EQ(::mknod(QFile::encodeName(markerPath()).constData(), S_IFSOCK | 0600, 0), 0)
                << std::strerror(errno);
        }
        StandInCommands commands;
        commands.add(restoreRule());

        QStringList finished;
        std::optional<bool> result;
        QElapsedTimer clock;
        clock.start();
        auto recovery = track(KillSwitch::recoverKillSwitchIfNeeded(), "recover", &finished, &result);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));

        // Only the lower limit is checked, since a slow machine may take longer.
        EXPECT_GE(clock.elapsed(), 1000) << "given up before its second of retries";
        // The default restore runs in both cases. With the folder the deletion fails afterwards,
        // so the recovery answers false even though its script succeeded; the socket can be
        // deleted and gives true.
        EXPECT_EQ(result, c.recovered);
        EXPECT_EQ(scriptsOf(commands.calls()), QStringList{defaultRestoreScript()});
        const QStringList entries = logEntries();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_TRUE(
            entries[0].startsWith("WARN  Could not read the saved firewall policy; restoring the defaults: "))
            << entries[0].toStdString();
        if (c.folder) {
            EXPECT_TRUE(
                entries[1].startsWith("ERROR  Failed to restore Windows Firewall | Could not delete "))
                << entries[1].toStdString();
            EXPECT_TRUE(QFileInfo(markerPath()).isDir());
        } else {
            EXPECT_EQ(entries[1], "WARN  Recovered stuck kill switch from previous session");
            EXPECT_FALSE(QFileInfo::exists(markerPath()));
        }
    }
}

TEST_F(KillSwitchTest, MarkerThatCannotBeWrittenLeavesTheFirewallAlone) {
    StandInCommands commands;
    // The delay keeps the query running for 1.5 seconds, time enough to see its call and set the
    // size limit before the answer arrives and the marker is written.
    commands.add(queryRule().once().delayMs(1500).output(kProfilesJson));
    commands.add(activationRule());
    commands.add(restoreRule());

    QStringList finished;
    std::optional<bool> result;
    auto activation = track(KillSwitch::activateKillSwitch(), "activate", &finished, &result);
    ASSERT_TRUE(waitUntil([&] { return commands.calls().size() == 1; }));
    {
        // From here on no file of this process can grow: the marker write is the next one.
        FileSizeLimit full(0);
        // Waits inside the block so that the limit holds until the activation has ended. The log
        // is not checked afterwards, because the log file could not grow either.
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    }

    EXPECT_EQ(result, false);
    EXPECT_EQ(scriptsOf(commands.calls()), QStringList{profileQueryScript()});
    // Not even an empty or partly written marker may remain. With no block script started, there
    // is nothing to restore.
    EXPECT_FALSE(QFileInfo::exists(markerPath()));
}

TEST_F(KillSwitchTest, LostLogLineAfterTheBlockStillLeavesItMarked) {
    StandInCommands commands;
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule().once().delayMs(1500));
    commands.add(restoreRule());

    QStringList finished;
    std::optional<bool> result;
    auto activation = track(KillSwitch::activateKillSwitch(), "activate", &finished, &result);
    // The second call is the block script, and the marker is complete before it starts. The limit
    // set now can therefore hit only the log line.
    ASSERT_TRUE(waitUntil([&] { return commands.calls().size() == 2; }));
    {
        FileSizeLimit full(0);
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    }
    // Losing the log line must not turn a working block into a failure: the answer stays true and
    // the marker stays, so the recovery below can still lift the block.
    EXPECT_EQ(result, true);
    EXPECT_TRUE(marker());
    EXPECT_TRUE(logEntries().isEmpty()) << "the log line was to be lost";

    EXPECT_TRUE(test::waitFor(KillSwitch::recoverKillSwitchIfNeeded()));
    EXPECT_EQ(scriptsOf(commands.calls()),
              (QStringList{profileQueryScript(), activationScript(kApp), savedProfilesRestoreScript()}));
    EXPECT_EQ(marker(), std::nullopt);
}

TEST_F(KillSwitchTest, ScriptThatHangsIsEndedAndTheBlockLifted) {
    // Both slow rules take 30 seconds, far beyond this limit, so those scripts are ended while
    // still running.
    KillSwitch::setScriptTimeoutForTesting(std::chrono::milliseconds(500));
    StandInCommands commands;
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule().delayMs(30000));
    // The first restore hangs as well and uses up this rule; the plain one after it answers the
    // later deactivation.
    commands.add(restoreRule().once().delayMs(30000));
    commands.add(restoreRule());

    EXPECT_FALSE(test::waitFor(KillSwitch::activateKillSwitch()));
    // The restore follows a block script that ran out of time just as it follows one that failed,
    // because the script may have blocked before it was ended.
    EXPECT_EQ(scriptsOf(commands.calls()),
              (QStringList{profileQueryScript(), activationScript(kApp), savedProfilesRestoreScript()}));
    EXPECT_TRUE(marker()) << "a restore that did not finish keeps the marker";

    // The queue is free again: the next disconnect lifts the block.
    EXPECT_TRUE(test::waitFor(KillSwitch::deactivateKillSwitch()));
    EXPECT_EQ(marker(), std::nullopt);
    EXPECT_EQ(logEntries(),
              (QStringList{
                  "ERROR  Failed to activate kill switch | \"powershell\" did not finish in time",
                  "ERROR  Failed to restore Windows Firewall | \"powershell\" did not finish in time",
                  "INFO  Kill switch deactivated",
              }));
}

// A second operation started while an activation runs waits for it, whichever script the
// activation is at.
enum class Second { deactivate, recover, activate };

// One way for a second operation to arrive. arriveAfterCalls is 1 while the profile query runs and
// 2 while the block script runs; restores is false only when the second operation is another
// activation.
struct QueueCase {
    const char *name;
    Second second;
    int arriveAfterCalls; // the second operation starts once this many scripts have started
    bool restores;        // the second operation restores after the activation
};

// GoogleTest finds this by the type of its argument and prints the name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const QueueCase &c, std::ostream *out) {
    *out << c.name;
}

class KillSwitchQueueTest : public KillSwitchTest, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(KillSwitchQueueTest, SecondOperationWaitsForTheActivation) {
    const QueueCase &c = GetParam();
    const QString done = appDataFolder() + QStringLiteral("/activation-finished");
    StandInCommands commands;
    // Each script lasts 600 ms, so waitUntil can catch the exact call count before the next script
    // starts.
    commands.add(queryRule().delayMs(600).output(kProfilesJson));
    commands.add(activationRule().delayMs(600).writesFile(done, "done"));
    commands.add(restoreRule());
    PowerShellProbe probe(commands, {markerPath(), done});

    QStringList finished;
    std::optional<bool> first;
    std::optional<bool> second;
    auto activation = track(KillSwitch::activateKillSwitch(), "first", &finished, &first);
    ASSERT_TRUE(waitUntil([&] { return commands.calls().size() == c.arriveAfterCalls; }));
    // The operation already starts at this call, before track awaits it, so it really arrives
    // while the activation is busy.
    QCoro::Task<bool> operation = c.second == Second::deactivate ? KillSwitch::deactivateKillSwitch()
                                  : c.second == Second::recover  ? KillSwitch::recoverKillSwitchIfNeeded()
                                                                 : KillSwitch::activateKillSwitch();
    auto other = track(std::move(operation), "second", &finished, &second);
    ASSERT_TRUE(waitUntil([&] { return first.has_value() && second.has_value(); }));

    EXPECT_EQ(first, true);
    EXPECT_EQ(second, true);
    EXPECT_EQ(finished, (QStringList{"first", "second"}));
    if (c.restores) {
        EXPECT_EQ(scriptsOf(commands.calls()),
                  (QStringList{profileQueryScript(), activationScript(kApp), savedProfilesRestoreScript()}));
        EXPECT_EQ(probe.callCount(), 3);
        // Index 1 is the finished file and index 0 the marker. Both must be there when the third
        // script starts, or the restore would have overtaken the block or lost its saved policy.
        EXPECT_TRUE(probe.seen(2, 1)) << "the restore started before the activation script had ended";
        EXPECT_TRUE(probe.seen(2, 0));
        EXPECT_EQ(marker(), std::nullopt);
    } else {
        // The second activation finds the first one's marker and leaves the saved policy alone.
        EXPECT_EQ(scriptsOf(commands.calls()), (QStringList{profileQueryScript(), activationScript(kApp)}));
        EXPECT_TRUE(marker());
    }
}

// The three restoring cases end with three scripts and no marker, the last one with two scripts
// and the marker in place.
const QueueCase kQueueCases[] = {
    {"DeactivationDuringTheProfileQuery", Second::deactivate, 1, true},
    {"DeactivationDuringTheActivationScript", Second::deactivate, 2, true},
    {"RecoveryDuringTheActivationScript", Second::recover, 2, true},
    {"ActivationDuringTheProfileQuery", Second::activate, 1, false},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(OneQueue, KillSwitchQueueTest, ::testing::ValuesIn(kQueueCases),
                         [](const ::testing::TestParamInfo<QueueCase> &info) {
                             return std::string(info.param.name);
                         });

// The block script checks at its end that the marker is still there: a recovery that ran while an
// orphaned script (of a process that died) was still blocking has deleted it, and nothing later
// would ever lift that block.
TEST_F(KillSwitchTest, BlockScriptRestoresItselfWhenTheMarkerIsGoneAtItsEnd) {
    StandInCommands commands;
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule());

    EXPECT_TRUE(test::waitFor(KillSwitch::activateKillSwitch()));
    const QList<StandInCall> calls = commands.calls("powershell");
    ASSERT_EQ(calls.size(), 2);
    // The path appears in the script with the platform's own separators: backslashes on Windows,
    // unchanged elsewhere.
    const QString quotedMarker =
        QLatin1Char('\'') + QDir::toNativeSeparators(markerPath()) + QLatin1Char('\'');
    // The guard has to come directly after the line that blocks and be the last thing in the
    // script. Checked any earlier, the marker could still vanish before the block took effect.
    EXPECT_TRUE(calls[1].script().endsWith(QStringLiteral("-DefaultOutboundAction Block\n") +
                                           markerGuard(quotedMarker)))
        << calls[1].script().toStdString();
}

// A marker that cannot be deleted after a successful restore is emptied, and an empty marker is no
// marker: otherwise every later activation would answer true without blocking anything.
TEST_F(KillSwitchTest, MarkerThatCannotBeDeletedIsEmptiedAndCountsAsNone) {
    writeMarker(markerWithSavedProfiles());
    StandInCommands commands;
    commands.add(queryRule().output(kProfilesJson));
    commands.add(activationRule());
    commands.add(restoreRule());
    {
        // Takes effect after the marker has been written and ends with this block, so the later
        // activation works in a normal folder.
        UndeletableEntries undeletable(QFileInfo(markerPath()).absolutePath());
        // Some users, such as root, can delete entries whatever the permissions say, and the case
        // could then not be produced.
        if (!undeletable.isEffective())
            GTEST_SKIP() << "this machine lets the test delete anything";
        EXPECT_TRUE(test::waitFor(KillSwitch::deactivateKillSwitch()));
        // An empty value, not std::nullopt: the file is still there, but without content.
        EXPECT_EQ(marker(), QByteArray());
    }
    EXPECT_EQ(scriptsOf(commands.calls()), QStringList{savedProfilesRestoreScript()});

    // Nothing to recover, nothing to restore...
    commands.clearCalls();
    // The answers are those of a machine without a marker: false from recovery, true from
    // deactivation, and no script from either.
    EXPECT_FALSE(test::waitFor(KillSwitch::recoverKillSwitchIfNeeded()));
    EXPECT_TRUE(test::waitFor(KillSwitch::deactivateKillSwitch()));
    EXPECT_TRUE(commands.calls().isEmpty());

    // ...and the next activation blocks again, saving the policy over the empty marker.
    EXPECT_TRUE(test::waitFor(KillSwitch::activateKillSwitch()));
    // The query runs again, which shows that the empty marker was not taken for an active block.
    EXPECT_EQ(scriptsOf(commands.calls()), (QStringList{profileQueryScript(), activationScript(kApp)}));
    ASSERT_TRUE(marker());
    EXPECT_TRUE(marker()->endsWith(QStringLiteral(R"("profiles":%1})").arg(kMarkerProfilesJson).toUtf8()));
}
