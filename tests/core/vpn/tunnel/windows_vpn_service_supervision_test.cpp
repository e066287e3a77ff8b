// Watching the running engines: exits, crashes, fatal lines, floods, disposal.
#include "tunnel_fixture.h"

#include "support/daily_log.h"
#include "support/stand_in_commands.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <QFile>
#include <QRegularExpression>

#include <csignal>

namespace {

using Supervision = TunnelTest;

// The exit code alone decides the final status: 0 ends in disconnected and any other value listed
// here in error, whichever engine ended. All cases share one fixture, so each must clear the
// events and remove its own environment variables.
TEST_F(Supervision, AnEngineEndingOnItsOwnStopsTheOtherAndReportsByExitCode) {
    struct Case {
        const char *name;
        const char *prefix;
        QByteArray code;
        QString last;
    };
    const std::vector<Case> cases = {
        {"sing-box fails", "ZELMO_STANDIN_SINGBOX_", "1", QStringLiteral("error")},
        {"sing-box ends cleanly", "ZELMO_STANDIN_SINGBOX_", "0", QStringLiteral("disconnected")},
        {"Xray fails", "ZELMO_STANDIN_XRAY_", "2", QStringLiteral("error")},
        {"Xray ends cleanly", "ZELMO_STANDIN_XRAY_", "0", QStringLiteral("disconnected")},
    };
    for (const Case &c : cases) {
        setEnv(QByteArray(c.prefix) + "EXIT_CODE", c.code);
        // The delay must outlast the connect, because the expected sequence has connected before
        // the final status. An engine that ended earlier would never give that sequence.
        setEnv(QByteArray(c.prefix) + "EXIT_AFTER_MS", "2500");
        events.clear();
        connectAndWait();
        // The ids are read while both engines run, since the files that hold them are expected to
        // be gone by the time they are needed for the check.
        const EnginePids engines = pidFiles();
        // Connecting and connected are the first two statuses, so the third is the one caused by
        // the exit.
        ASSERT_TRUE(test::waitUntil([&] { return statuses().size() >= 3; }, 10000)) << c.name;
        const QList<VpnStatus> seen = statuses();
        // The event descriptions hold more than statuses. The anchors in the pattern keep entries
        // that are exactly a status name, so the comparison covers order and number of statuses
        // only.
        EXPECT_EQ(described().filter(
                      QRegularExpression(QStringLiteral("^(connecting|connected|error|disconnected)$"))),
                  (QStringList{QStringLiteral("connecting"), QStringLiteral("connected"), c.last}))
            << c.name;
        expectNothingLeft(engines);
        // The traffic poll has stopped with the engines.
        const qsizetype sampleCount = samples().size();
        // Longer than the one-second sampling period, so a poll still running would add at least
        // one sample.
        test::runFor(1500);
        EXPECT_EQ(samples().size(), sampleCount) << c.name;
        // Stopping the second engine must not be reported as another exit, so the list stays as it
        // was at three entries.
        EXPECT_EQ(statuses(), seen) << c.name;
        // Without this the third case would still have sing-box exiting with the second case's
        // settings, and the Xray exit would not be what is measured.
        unsetEnv(QByteArray(c.prefix) + "EXIT_CODE");
        unsetEnv(QByteArray(c.prefix) + "EXIT_AFTER_MS");
    }
}

TEST_F(Supervision, AnEngineKilledFromOutsideIsAnError) {
    connectAndWait();
    const EnginePids engines = pidFiles();
    // A process ended by a signal has not ended cleanly, so it counts as a failure although no
    // exit code was configured.
    ASSERT_EQ(::kill(pid_t(*engines.singbox), SIGKILL), 0);
    ASSERT_TRUE(waitForStatus(VpnStatus::error, 1, 10000));
    expectNothingLeft(engines);
}

TEST_F(Supervision, FatalOnStandardOutputIsOnlyLogged) {
    setEnv("ZELMO_STANDIN_XRAY_PRINT_LINE", "FATAL looking words on the wrong channel");
    // The channel makes the difference: the same kind of words on standard error is an error in
    // the next test. Standard output is logged at INFO, standard error at WARN.
    setEnv("ZELMO_STANDIN_XRAY_PRINT_STREAM", "stdout");
    connectAndWait();
    EXPECT_FALSE(statuses().contains(VpnStatus::error));
    EXPECT_TRUE(daily_log::waitFor(QStringLiteral("INFO"),
                                   QStringLiteral("[xray] FATAL looking words on the wrong channel")));
}

TEST_F(Supervision, AFatalErrorLineBeforeConnectedIsAnErrorAtOnce) {
    struct Case {
        QByteArray line;
    };
    // One line has the upper-case word alone, the other the lower-case "fatal error"; both must be
    // recognised in the middle of a line.
    const std::vector<Case> cases = {{"main: FATAL failed to start"}, {"core: fatal error: no route"}};
    for (const Case &c : cases) {
        setEnv("ZELMO_STANDIN_XRAY_PRINT_LINE", c.line);
        setEnv("ZELMO_STANDIN_XRAY_PRINT_STREAM", "stderr");
        events.clear();
        test::waitFor(service->connect(endpoint(), SplitTunnelConfig()));
        ASSERT_TRUE(waitForStatus(VpnStatus::error)) << c.line.constData();
        const EnginePids engines = pidFiles();
        // The engines are left running, and the readiness poll has stopped.
        test::runFor(600);
        EXPECT_FALSE(statuses().contains(VpnStatus::connected)) << c.line.constData();
        // Both ids are optional values and must be present before they are dereferenced below.
        // Their presence also shows that both engines had been started.
        ASSERT_TRUE(engines.xray && engines.singbox);
        EXPECT_TRUE(isAlive(*engines.xray));
        EXPECT_TRUE(isAlive(*engines.singbox));
        EXPECT_TRUE(daily_log::waitFor(QStringLiteral("WARN"),
                                       QStringLiteral("[xray] ") + QString::fromUtf8(c.line)));

        // The reported error does not end the run; it takes this disconnect to stop the engines
        // and give the final status.
        test::waitFor(service->disconnect());
        EXPECT_EQ(statuses().last(), VpnStatus::disconnected);
        expectNothingLeft(engines);
    }
}

TEST_F(Supervision, AnEngineEndingAfterAFatalErrorLineIsADisconnect) {
    // The error was already reported at the line; the exit that follows only ends the run.
    setEnv("ZELMO_STANDIN_XRAY_PRINT_LINE", "main: FATAL failed to start");
    setEnv("ZELMO_STANDIN_XRAY_PRINT_STREAM", "stderr");
    // Exit code 1 would normally be reported as error. After the fatal line the error is already
    // out, so the same exit gives disconnected and the error appears just once in the list.
    setEnv("ZELMO_STANDIN_XRAY_EXIT_CODE", "1");
    setEnv("ZELMO_STANDIN_XRAY_EXIT_AFTER_MS", "1500");
    test::waitFor(service->connect(endpoint(), SplitTunnelConfig()));
    const EnginePids engines = pidFiles();
    ASSERT_TRUE(waitForStatus(VpnStatus::disconnected, 1, 10000)) << described().join(", ").toStdString();
    EXPECT_EQ(statuses(),
              (QList<VpnStatus>{VpnStatus::connecting, VpnStatus::error, VpnStatus::disconnected}));
    expectNothingLeft(engines);
}

TEST_F(Supervision, FloodsAndInvalidBytesDoNotStopTheTunnel) {
    for (const char *prefix : {"ZELMO_STANDIN_XRAY_", "ZELMO_STANDIN_SINGBOX_"}) {
        // Both engines write 5000 lines to each of their two channels and add bytes that are not
        // UTF-8, so the service has to keep draining four streams while it connects.
        setEnv(QByteArray(prefix) + "FLOOD_LINES", "5000");
        setEnv(QByteArray(prefix) + "FLOOD_STREAM", "both");
        setEnv(QByteArray(prefix) + "INVALID_UTF8", "both");
    }
    connectAndWait();
    EXPECT_FALSE(statuses().contains(VpnStatus::error));
    const QString replaced = QStringLiteral("bytes that are not UTF-8: \uFFFD");
    // The invalid bytes appear once per channel, at WARN for standard error and INFO for standard
    // output, with U+FFFD in their place. The last flood line counts twice because it was sent to
    // both channels, which shows that reading went on to the end of each.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QStringList lines = daily_log::lines();
            return lines.filter(QStringLiteral("WARN  [xray] ") + replaced).size() == 1 &&
                   lines.filter(QStringLiteral("INFO  [tunnel] ") + replaced).size() == 1 &&
                   lines.filter(QStringLiteral("[tunnel] flood line 5000 of 5000")).size() == 2;
        },
        60000));
    const EnginePids engines = pidFiles();
    test::waitFor(service->disconnect());
    expectNothingLeft(engines);
}

TEST_F(Supervision, DisposeEndsEverythingWithoutAnEvent) {
    connectAndWait();
    const EnginePids engines = pidFiles();
    // Cleared after the connect, so that whatever is found at the end was emitted by or after the
    // dispose.
    events.clear();
    service->dispose();
    expectNothingLeft(engines);
    // Gives a late exit report or a leftover one-second tick time to show itself.
    test::runFor(1500);
    EXPECT_TRUE(events.isEmpty()) << described().join(", ").toStdString();
}

TEST_F(Supervision, DisposeDeletesThePidFilesOfEnginesThatHadAlreadyEnded) {
    connectAndWait();
    const EnginePids engines = pidFiles();
    ::kill(pid_t(*engines.xray), SIGKILL);
    ::kill(pid_t(*engines.singbox), SIGKILL);
    // Both processes must be dead before the dispose, otherwise it would be ending running engines
    // as in the test above.
    ASSERT_TRUE(test::waitUntil([&] { return !isAlive(*engines.xray) && !isAlive(*engines.singbox); }, 5000));
    service->dispose();
    expectNothingLeft(engines);
}

TEST_F(Supervision, EnginesAreKilledThroughTheirHandlesNeverByTheirIds) {
    StandInCommands commands;
    commands.add(StandInRule::forProgram("powershell"));
    // A user disconnect of running engines.
    connectAndWait();
    test::waitFor(service->disconnect());
    // An engine that ends on its own: the other is killed, the ended one left alone.
    setEnv("ZELMO_STANDIN_SINGBOX_EXIT_CODE", "0");
    // Set only after the first disconnect, so the first run is ended by the user and the second by
    // sing-box itself.
    setEnv("ZELMO_STANDIN_SINGBOX_EXIT_AFTER_MS", "1500");
    connectAndWait();
    // The events are not cleared between the runs, so the first disconnected belongs to the user's
    // disconnect and the second has to be waited for.
    ASSERT_TRUE(waitForStatus(VpnStatus::disconnected, 2, 10000));
    EXPECT_TRUE(commands.calls(QStringLiteral("powershell")).isEmpty());
}

} // namespace
