// The parts of the tunnel service that need no engine: administrator rights, the elevated restart,
// the quoting rule and the temporary folder with its process-id files.
#include "core/vpn/windows_vpn_service.h"

#include "support/stand_in_commands.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {

// Compared character for character with the script the service sends, so a change of wording there
// has to be repeated here.
const QString kAdminScript = QStringLiteral(
    "[Console]::Out.Write(([Security.Principal.WindowsPrincipal][Security.Principal.WindowsIdentity]::"
    "GetCurrent()).IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator))");

// Two conditions must hold together: exit code 0, and output that is "true" once blanks are
// trimmed and case is ignored. "  true\r\n" with code 0 passes, while "True" with code 1 does not.
TEST(WindowsVpnServiceAdmin, IsAdminOnlyWhenPowerShellSaysTrue) {
    struct Case {
        const char *name;
        int exitCode;
        QString output;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"True", 0, QStringLiteral("True"), true},
        {"true with blanks", 0, QStringLiteral("  true\r\n"), true},
        {"False", 0, QStringLiteral("False"), false},
        {"true but a failing exit", 1, QStringLiteral("True"), false},
        {"nothing printed", 0, QString(), false},
        {"something else", 0, QStringLiteral("yes"), false},
    };
    for (const Case &c : cases) {
        // A new recorder for each case keeps the count of calls at one; calls of earlier cases
        // would otherwise add up.
        StandInCommands commands;
        commands.add(StandInRule::forProgram("powershell").exitCode(c.exitCode).output(c.output));
        EXPECT_EQ(test::waitFor(WindowsVpnService::isAdminMode()), c.expected) << c.name;
        const QList<StandInCall> calls = commands.calls(QStringLiteral("powershell"));
        ASSERT_EQ(calls.size(), 1) << c.name;
        EXPECT_TRUE(calls[0].hasStandardPowerShellSwitches()) << c.name;
        EXPECT_EQ(calls[0].script(), kAdminScript) << c.name;
    }
}

TEST(WindowsVpnServiceAdmin, NoPowerShellMeansNotAdmin) {
    const QByteArray path = qgetenv("PATH");
    // With no usable search path PowerShell cannot be started at all. That has to give a plain
    // false, not an exception or an endless wait.
    qputenv("PATH", QByteArray("/nonexistent"));
    const bool admin = test::waitFor(WindowsVpnService::isAdminMode());
    // Restored before the check, so that later tests in the same process find their programs
    // again.
    qputenv("PATH", path);
    EXPECT_FALSE(admin);
}

// The path is written with native separators inside single quotes, and the RunAs verb is what
// makes Windows show the elevation prompt.
QString expectedRelaunchScript() {
    return QStringLiteral("Start-Process -FilePath '") +
           QDir::toNativeSeparators(QCoreApplication::applicationFilePath()) +
           QStringLiteral("' -Verb RunAs");
}

TEST(WindowsVpnServiceAdmin, RelaunchAsksForElevationThenEndsTheProcess) {
    // 1223: the user declined the prompt; the process ends all the same.
    for (const int exitCode : {0, 1223}) {
        StandInCommands commands;
        commands.add(StandInRule::forProgram("powershell").exitCode(exitCode));
        WindowsVpnService service;
        std::vector<int> exits;
        // Replaces the real end of the process, which would take the test program with it. The
        // hook records the codes, so a second exit would show up too.
        service.setProcessExitForTesting([&](int code) {
            // By the time the process ends, the request has been made and waited for.
            EXPECT_EQ(commands.calls(QStringLiteral("powershell")).size(), 1);
            exits.push_back(code);
        });
        test::waitFor(service.relaunchAsAdmin());
        // The process ends once and with code 0, whatever PowerShell returned: a declined prompt
        // does not turn into a failing exit.
        EXPECT_EQ(exits, std::vector<int>{0}) << exitCode;
        const QList<StandInCall> calls = commands.calls(QStringLiteral("powershell"));
        ASSERT_EQ(calls.size(), 1);
        EXPECT_EQ(calls[0].args, StandInCall::standardPowerShellArgs(expectedRelaunchScript()));
    }
}

TEST(WindowsVpnServiceAdmin, RelaunchEndsTheProcessEvenWithoutPowerShell) {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray("/nonexistent"));
    WindowsVpnService service;
    std::vector<int> exits;
    service.setProcessExitForTesting([&](int code) { exits.push_back(code); });
    // Failing to start PowerShell is handled like a declined prompt: the wait finishes and the
    // exit still follows.
    test::waitFor(service.relaunchAsAdmin());
    qputenv("PATH", path);
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST(WindowsVpnServiceQuoting, ValuesStayTextInsideSingleQuotes) {
    struct Case {
        QString value;
        QString quoted;
    };
    // Inside single quotes PowerShell expands nothing, so dollar signs, backticks and double
    // quotes pass unchanged. Only quote characters are doubled, and that includes the typographic
    // ones from U+2018 to U+201B, which PowerShell also accepts as single quotes. So it's becomes
    // 'it''s', and an empty value still gives a pair of quotes.
    const std::vector<Case> cases = {
        {QStringLiteral(R"(C:\Program Files\ZelmoVPN\ZelmoVPN.exe)"),
         QStringLiteral(R"('C:\Program Files\ZelmoVPN\ZelmoVPN.exe')")},
        {QStringLiteral("it's"), QStringLiteral("'it''s'")},
        {QStringLiteral("$env:TEMP `whoami` \"x\""), QStringLiteral("'$env:TEMP `whoami` \"x\"'")},
        {QString::fromUtf16(u"a\u2018b\u2019c\u201Ad\u201Be"),
         QString::fromUtf16(u"'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'")},
        {QString(), QStringLiteral("''")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowsVpnService::_psQuote(c.value), c.quoted) << c.value.toStdString();
}

TEST(WindowsVpnServiceFiles, TheTemporaryFolderIsZelmovpnUnderTemp) {
    // Remembered because the second half of the test removes the variable from the whole process
    // and has to put it back.
    const QString temp = qEnvironmentVariable("TEMP");
    EXPECT_EQ(WindowsVpnService::_tempDir(), QDir(temp).filePath(QStringLiteral("zelmovpn")));
    EXPECT_EQ(WindowsVpnService::_xrayPidFilePath(),
              QDir(temp).filePath(QStringLiteral("zelmovpn/xray.pid")));
    EXPECT_EQ(WindowsVpnService::_tunPidFilePath(),
              QDir(temp).filePath(QStringLiteral("zelmovpn/singbox.pid")));

    // The folder is worked out anew at each call: once the variable is gone, the next call falls
    // back to Qt's temporary path.
    qunsetenv("TEMP");
    EXPECT_EQ(WindowsVpnService::_tempDir(), QDir(QDir::tempPath()).filePath(QStringLiteral("zelmovpn")));
    qputenv("TEMP", temp.toUtf8());
}

TEST(WindowsVpnServiceFiles, ProcessIdFilesHoldOnlyTheDigitsAndNeverFail) {
    // Saving does not create folders, as the last step of this test relies on, so the folder is
    // made here.
    ASSERT_TRUE(QDir().mkpath(WindowsVpnService::_tempDir()));
    const QString path = WindowsVpnService::_xrayPidFilePath();
    WindowsVpnService::_savePid(path, 123456);
    WindowsVpnService::_savePid(path, 42); // replaces, no leftovers of the longer id
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first id has six digits and the second two. Writing over the old content without
    // truncating would leave 423456. The exact comparison also rules out a line break after the
    // digits.
    EXPECT_EQ(file.readAll(), QByteArray("42"));
    file.close();

    WindowsVpnService::_clearPid(path);
    EXPECT_FALSE(QFile::exists(path));
    WindowsVpnService::_clearPid(path); // already gone: nothing happens
    // The parent folders do not exist, so nothing can be written. Reaching the end of the test is
    // the check: the failure stays silent.
    WindowsVpnService::_savePid(
        QDir(WindowsVpnService::_tempDir()).filePath(QStringLiteral("no/such/dir/x.pid")), 1);
}

TEST(WindowsVpnServiceEvents, DisconnectWithNothingRunningEmitsDisconnectedAndZeroInALaterTurn) {
    WindowsVpnService service;
    QStringList order;
    QObject::connect(&service, &WindowsVpnService::statusStream, [&](VpnStatus status) {
        order.append(status == VpnStatus::disconnected ? QStringLiteral("disconnected")
                                                       : QStringLiteral("other"));
    });
    QObject::connect(&service, &WindowsVpnService::statsStream, [&](VpnStats stats) {
        order.append(stats == VpnStats::zero ? QStringLiteral("zero") : QStringLiteral("sample"));
    });
    // The pending operation is kept in a variable so that the list can be examined between the
    // call and its completion. A direct emission would already be in it.
    auto disconnecting = service.disconnect();
    EXPECT_TRUE(order.isEmpty()) << "nothing is delivered inside the emitting call";
    test::waitFor(std::move(disconnecting));
    // The order matters as well: the status comes first, then the zero figures that reset the
    // display of traffic.
    EXPECT_EQ(order, (QStringList{QStringLiteral("disconnected"), QStringLiteral("zero")}))
        << "delivered before the caller resumes";
}

TEST(WindowsVpnServiceEvents, DisposedServiceEmitsNothing) {
    WindowsVpnService service;
    QSignalSpy status(&service, &WindowsVpnService::statusStream);
    service.dispose();
    test::waitFor(service.disconnect());
    // Runs whatever is still queued, so an emission put off to a later turn would be counted as
    // well.
    QCoreApplication::processEvents();
    EXPECT_EQ(status.count(), 0);
}

} // namespace

namespace {

TEST(WindowsVpnServiceKillSwitch, ReachesTheKillSwitch) {
    StandInCommands commands; // no rule: every script fails
    WindowsVpnService service;
    // Lifting succeeds and recovery reports false, both without running a command. The empty call
    // list two lines below confirms that neither touches the system when nothing is engaged.
    EXPECT_TRUE(test::waitFor(service.deactivateKillSwitch())) << "nothing engaged, nothing to lift";
    EXPECT_FALSE(test::waitFor(WindowsVpnService::recoverKillSwitchIfNeeded()));
    EXPECT_TRUE(commands.calls().isEmpty());
    // Here the service does try: with no rule every script fails, so activation returns false, and
    // the recorded PowerShell call shows that it did not give up beforehand.
    EXPECT_FALSE(test::waitFor(service.activateKillSwitch())) << "the firewall cannot be read";
    EXPECT_FALSE(commands.calls(QStringLiteral("powershell")).isEmpty());
}

} // namespace
