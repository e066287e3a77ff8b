#include "core/system/powershell.h"
#include "core/system/process_runner.h"

#include <gtest/gtest.h>

#include "support/wait_for.h"
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTest>

using namespace std::chrono_literals;

TEST(ProcessRunner, CapturesExitCodeOutputsAndInput) {
    const ProcessResult r = test::waitFor(ProcessRunner::run(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat; echo oops >&2; exit 3")},
        ProcessOptions{.standardInput = "hello\n"}));
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.crashed);
    EXPECT_EQ(r.standardOutput, QByteArray("hello\n"));
    EXPECT_EQ(r.errorText(), QStringLiteral("oops\n"));
}

TEST(ProcessRunner, InputIsClosedEvenWhenEmpty) {
    // cat would wait forever on an open input.
    const ProcessResult r = test::waitFor(
        ProcessRunner::run(QStringLiteral("cat"), {}, ProcessOptions{.timeout = 5000ms}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.standardOutput.isEmpty());
}

TEST(ProcessRunner, MissingProgramFailsToStart) {
    try {
        test::waitFor(ProcessRunner::run(QStringLiteral("no-such-program-zelmo"), {}));
        FAIL() << "expected a failure";
    } catch (const ProcessError &e) {
        EXPECT_EQ(e.kind, ProcessError::Kind::failedToStart);
    }
    EXPECT_THROW(ProcessRunner::runSync(QStringLiteral("no-such-program-zelmo"), {}), ProcessError);
}

TEST(ProcessRunner, TimeOutKillsOrLeavesTheProcessAlone) {
    const QString marker = QDir::temp().filePath(QStringLiteral("left-alone"));
    QElapsedTimer clock;
    clock.start();
    try {
        test::waitFor(ProcessRunner::run(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("sleep 1; touch '%1'").arg(marker)},
            ProcessOptions{.timeout = 100ms, .killOnTimeout = false}));
        FAIL() << "expected a time-out";
    } catch (const ProcessError &e) {
        EXPECT_EQ(e.kind, ProcessError::Kind::timedOut);
    }
    EXPECT_LT(clock.elapsed(), 900);
    // The abandoned script still finishes its work.
    for (int i = 0; i < 50 && !QFile::exists(marker); ++i)
        QTest::qWait(100);
    EXPECT_TRUE(QFile::exists(marker));

    EXPECT_THROW(ProcessRunner::runSync(QStringLiteral("sleep"), {QStringLiteral("5")},
                                        ProcessOptions{.timeout = 100ms}),
                 ProcessError);
}

TEST(PowerShell, StandardSwitchesThenCommand) {
    EXPECT_EQ(PowerShell::arguments(QStringLiteral("Get-Date")),
              (QStringList{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", "Get-Date"}));
    EXPECT_EQ(PowerShell::arguments(QStringLiteral("x"), {"-ExecutionPolicy", "Bypass"}),
              (QStringList{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-ExecutionPolicy", "Bypass",
                           "-Command", "x"}));
}

TEST(PowerShell, QuoteDoublesEveryClosingQuote) {
    struct Case {
        QString in, out;
    } cases[] = {
        {"", "''"},
        {"C:\\Program Files\\app.exe", "'C:\\Program Files\\app.exe'"},
        {"it's", "'it''s'"},
        {"$(Remove-Item x); `whoami`", "'$(Remove-Item x); `whoami`'"},
        {QString::fromUtf16(u"a\u2018b\u2019c\u201Ad\u201Be"), QString::fromUtf16(u"'a\u2018\u2018b\u2019\u2019c\u201A\u201Ad\u201B\u201Be'")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PowerShell::quote(c.in), c.out) << c.in.toStdString();
}
