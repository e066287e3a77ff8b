/*
 * Drives VpnNotifier over its real tunnel service. connect() fetches the subscription, looks up
 * the server's endpoint, then lifts a leftover kill-switch block, stops the latency engine and
 * brings up the tunnel engines. Status, progress and traffic come back from the service as
 * signals, which the notifier turns into its getters and its changed signal. The tests follow this
 * through pid files, the marker file of the kill switch, the recorded PowerShell calls and the
 * request counts of the local service, with most of the weight on what a failure, a drop, a
 * disconnect or dispose() leaves behind.
 */
#include "features/home/vpn_notifier.h"

#include "core/api/user_api.h"
#include "core/common/app_error.h"
#include "core/common/http_client.h"
#include "core/storage/preferences.h"
#include "core/vpn/engine_preparation.h"
#include "core/vpn/kill_switch.h"
#include "core/vpn/kill_switch_fixture.h"
#include "core/vpn/ping_service.h"
#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/tunnel/tunnel_fixture.h"
#include "core/vpn/windows_vpn_service.h"
#include "core/vpn/xray_binary_manager.h"
#include "features/home/vpn_failure_texts.h"
#include "home_subscription.h"
#include "support/qstring_printer.h"
#include "support/stand_in_commands.h"
#include "support/task_failure.h"
#include "support/test_dpapi_channel.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <vector>

namespace {

using namespace kill_switch_test;

// One entry for each changed signal. A later event overwrites the getters, so what held at the
// moment of a signal has to be copied then.
struct Seen {
    VpnStatus status;
    bool disconnecting;
};

// The real tunnel service of the notifier with the stand-in engines, the test's VLESS server and
// the local service playing the backend and the subscription; the firewall scripts of the kill
// switch are answered by the stand-in PowerShell. Each test starts without stored settings and
// without a kill-switch marker.
class VpnNotifierTest : public TunnelTest {
protected:
    void SetUp() override {
        home_test::clearPreferences();
        TunnelTest::SetUp();
        QFile::remove(markerPath());
        KillSwitch::setExecutablePathForTesting(QStringLiteral("/opt/zelmo/ZelmoVPN.exe"));
        // The rules that have an answer of their own come before the one that matches PowerShell
        // as such, so that it takes only what they leave over.
        commands.add(queryRule().output(kProfilesJson));
        commands.add(activationRule());
        commands.add(restoreRule());
        commands.add(StandInRule::forProgram("powershell"));
        VlessConfig config = endpoint();
        subscription.setEndpoints({config});
        subscription.install(local);
        // Created after the preferences are cleared and the rules are in place, because the
        // constructor already begins to read the stored kill-switch setting.
        notifier = std::make_unique<VpnNotifier>();
        // Readiness is polled at short intervals so that the many connects here do not each wait
        // out the normal one.
        notifier->service().setReadinessPollIntervalForTesting(kFastPoll);
        QObject::connect(notifier.get(), &VpnNotifier::changed, notifier.get(), [this] {
            seen.append({notifier->status(), notifier->disconnecting()});
        });
        // The stored setting has been read.
        test::runFor(50);
    }
    void TearDown() override {
        // A test may have released the notifier itself, so there may be nothing to dispose of. It
        // goes before the tunnel fixture is torn down, and the marker goes last so that no block
        // is carried into the next test.
        if (notifier)
            notifier->dispose();
        notifier.reset();
        KillSwitch::setExecutablePathForTesting({});
        TunnelTest::TearDown();
        QFile::remove(markerPath());
    }

    // Has neither a port nor a country code; its name and country are enough to find the fixture's
    // endpoint.
    static Server loopbackServer() {
        Server server;
        server.id = 1;
        server.name = QStringLiteral("Loopback");
        server.country = QStringLiteral("Testland");
        return server;
    }

    // Returns when connect() has ended, which may be before the tunnel is up: connected arrives
    // later as a status of the service. Tests that need the tunnel use the next helper.
    void connectNotifier(const Server &server = loopbackServer()) {
        test::waitFor(notifier->connect(server));
    }

    void connectAndWaitConnected() {
        connectNotifier();
        // Checks the status rather than the end of connect(), and on a timeout prints the
        // notifier's message, which names the step that failed.
        ASSERT_TRUE(test::waitUntil([&] { return notifier->status() == VpnStatus::connected; }, 20000))
            << notifier->errorMessage().value_or(QString()).toStdString();
    }

    QList<StandInCall> firewall() const {
        return firewallChanges(commands.calls(QStringLiteral("powershell")));
    }
    // The recorded calls add up over a test, so the tests compare totals that grow with each drop
    // and not the number since the last step.
    int activations() const {
        int n = 0;
        for (const StandInCall &call : firewall())
            n += isActivation(call) ? 1 : 0;
        return n;
    }
    int restores() const {
        int n = 0;
        for (const StandInCall &call : firewall())
            n += isRestore(call) ? 1 : 0;
        return n;
    }
    // Needs no notifier, so the marker can still be checked after a test has let its notifier go.
    static QString markerPath() { return test::waitFor(KillSwitch::_killSwitchMarker()); }
    static bool markerExists() { return QFile::exists(markerPath()); }

    // An engine that ends while the tunnel is up: cleanly or killed.
    void dropTunnel(bool crash) {
        // SIGKILL gives the engine no chance to finish, so the tunnel sees a crash and reports
        // error. SIGTERM lets it exit by itself, which ends as disconnected. The pid comes from
        // the file the tunnel writes, so the tunnel has to be up.
        const EnginePids pids = pidFiles();
        ASSERT_TRUE(pids.singbox.has_value());
        if (crash)
            ASSERT_EQ(::kill(pid_t(*pids.singbox), SIGKILL), 0);
        else
            ASSERT_EQ(::kill(pid_t(*pids.singbox), SIGTERM), 0);
    }

    TestDpapiChannel channel;
    StandInCommands commands;
    home_test::Subscription subscription;
    std::unique_ptr<VpnNotifier> notifier;
    // Filled by the slot connected in SetUp, so it also holds the changes of the preparation; a
    // test that counts entries clears it first.
    QList<Seen> seen;
};

} // namespace

TEST_F(VpnNotifierTest, ConnectsMirrorsTrafficAndDisconnects) {
    connectNotifier();
    EXPECT_NE(notifier->status(), VpnStatus::error)
        << notifier->errorMessage().value_or(QString()).toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return notifier->status() == VpnStatus::connected; }, 20000));
    EXPECT_EQ(notifier->errorMessage(), std::nullopt);
    EXPECT_FALSE(notifier->progress().has_value());
    EXPECT_TRUE(pidFiles().xray.has_value());

    // Traffic through the tunnel shows in the notifier's samples (after the first reading, which
    // has nothing to compare with).
    QList<VpnStats> samples;
    // The signal only gives the moment; the values are read from the notifier, since it is the
    // copy there that is under test.
    QObject::connect(&notifier->service(), &WindowsVpnService::statsStream, notifier.get(),
                     [&] { samples.append(notifier->stats()); });
    // A rate needs two readings of the counters. Waiting for two samples puts the download after a
    // first reading, so its bytes show as a difference.
    ASSERT_TRUE(test::waitUntil([&] { return samples.size() >= 2; }, 5000));
    local.addRoute("GET", QStringLiteral("/__download"), [](const LocalRequest &) {
        return LocalResponse::raw(200, QByteArray(256 * 1024, 'z'), "application/octet-stream");
    });
    HttpRequest request;
    request.url = local.url(QStringLiteral("/__download"));
    // The download goes through the HTTP proxy the tunnel opens on this port; sent directly it
    // would reach the same server without being counted.
    request.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 2080);
    request.connectTimeout = std::chrono::seconds(5);
    ASSERT_EQ(test::waitFor(HttpClient::send(request)).status, 200);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // One sample above zero is enough: the download is short, and the samples after it may
            // be zero again.
            return std::any_of(samples.cbegin(), samples.cend(),
                               [](const VpnStats &v) { return v.download > 0; });
        },
        5000));

    // The pids are taken while the engines run, as the files are gone after the disconnect. They
    // are needed to check that the processes themselves have ended.
    const EnginePids engines = pidFiles();
    test::waitFor(notifier->disconnect());
    EXPECT_EQ(notifier->status(), VpnStatus::disconnected);
    EXPECT_EQ(notifier->stats(), VpnStats::zero);
    EXPECT_FALSE(notifier->disconnecting());
    expectNothingLeft(engines);
}

TEST_F(VpnNotifierTest, EachFailureGivesItsText) {
    struct Case {
        const char *what;
        std::function<void()> arrange;
        Server server;
        QString message;
    };
    // No endpoint of the subscription belongs to this server, so the connect fails after a good
    // fetch. The port is set because the message names it.
    Server germany = loopbackServer();
    germany.name = QStringLiteral("Frankfurt");
    germany.country = QStringLiteral("Germany");
    germany.countryCode = QStringLiteral("de");
    germany.port = 8443;
    Server portless = germany;
    // Without a port the message shows a question mark in its place.
    portless.port.reset();
    // A country name with a right-to-left override and a stray isolate end: it cannot reverse the
    // rest of the sentence.
    Server reversing = germany;
    // Both control characters are dropped, which leaves "Germany". The message then adds its own
    // pair of isolates around the name, so the expected text equals that of the plain country.
    reversing.country = QString::fromUtf16(u"Ger\u2069\u202Emany");

    // The backend's own words for a failed call, shown isolated.
    local.injectFault(QStringLiteral("/api/user/subscription"), Fault::withStatus(503), 1);
    // The expected text is taken from the same failure of a direct call, which uses up the single
    // fault set above; the case below sets its own.
    const QString backendMessage = errorMessage(test::failureOf(UserApi::fetchSubscription()));
    ASSERT_FALSE(backendMessage.isEmpty());

    // The order matters twice: the last check of the test refers to the fourth entry by its index,
    // and the case that replaces a route has to stay at the end.
    const std::vector<Case> cases = {
        {"backend call fails",
         [&] { local.injectFault(QStringLiteral("/api/user/subscription"), Fault::withStatus(503), 1); },
         loopbackServer(), QChar(0x2068) + backendMessage + QChar(0x2069)},
        {"empty subscription", [&] { subscription.setLinks({}); }, loopbackServer(),
         QStringLiteral("Subscription is empty")},
        {"every link malformed",
         [&] {
             subscription.setLinks({QStringLiteral("vless://no-user"), QStringLiteral("vless://@:")});
         },
         loopbackServer(), QStringLiteral("No VPN configs in subscription")},
        {"no endpoint for the server", [&] {}, germany,
         QStringLiteral("No config found for \u2068Germany\u2069 (port 8443) \u2014 check subscription has a "
                        "matching VLESS "
                        "entry")},
        {"no endpoint, no port", [&] {}, portless,
         QStringLiteral("No config found for \u2068Germany\u2069 (port ?) \u2014 check subscription has a "
                        "matching VLESS entry")},
        {"no endpoint, a reversing country name", [&] {}, reversing,
         QStringLiteral("No config found for \u2068Germany\u2069 (port 8443) \u2014 check subscription has a "
                        "matching VLESS "
                        "entry")},
        {"an engine rejects its configuration",
         [&] {
             // The variable is set to an empty text: for this case its being set is what counts.
             // The second one chooses the stream the complaint is written to.
             setEnv("ZELMO_STANDIN_XRAY_VALIDATE_FAIL", "");
             setEnv("ZELMO_STANDIN_XRAY_VALIDATE_FAIL_STREAM", "stderr");
         },
         loopbackServer(), QStringLiteral("Invalid Xray config")},
        // Last: the backend's own route is replaced for good.
        {"no subUrl",
         [&] {
             local.addRoute("GET", QStringLiteral("/api/user/subscription"), [](const LocalRequest &) {
                 return LocalResponse::json(200, Json{{"success", true}, {"data", {{"subId", "s1"}}}});
             });
         },
         loopbackServer(), QStringLiteral("No subscription URL available")},
    };
    // Each failure as the connect meets it fetching the endpoints itself, and with the endpoints
    // fetched ahead, beside the administrator check.
    for (const Case &c : cases) {
        for (const bool ahead : {false, true}) {
            // An earlier case may have emptied or spoiled the subscription, so it is put right
            // before each pass, and the case then arranges its own fault. Faults for one request
            // are used up by a pass, which is why both passes arrange again.
            subscription.setEndpoints({endpoint()});
            c.arrange();
            if (ahead) {
                // The fetch is already running when connect() is called. Its failure therefore
                // sits in the task and has to come out with the same text as one met inside
                // connect().
                auto fetching = VpnNotifier::fetchEndpoints();
                test::waitFor(notifier->connect(c.server, std::move(fetching)));
            } else {
                connectNotifier(c.server);
            }
            EXPECT_EQ(notifier->status(), VpnStatus::error) << c.what << (ahead ? ", ahead" : "");
            EXPECT_EQ(notifier->errorMessage(), c.message) << c.what << (ahead ? ", ahead" : "");
            EXPECT_FALSE(notifier->isDownloadError()) << c.what;
            // Nothing of this pass may reach the next one: a fault that was not used would
            // otherwise hit the wrong case.
            local.clearFaults();
            unsetEnv("ZELMO_STANDIN_XRAY_VALIDATE_FAIL");
            unsetEnv("ZELMO_STANDIN_XRAY_VALIDATE_FAIL_STREAM");
        }
    }
    EXPECT_EQ(vpn_failure_texts::noConfigFor(QStringLiteral("Germany"), 8443), cases[3].message);
}

TEST_F(VpnNotifierTest, AnEngineThatCannotBePreparedIsADownloadError) {
    // All the sources of an engine are cut off: nothing is installed, the shipped folder is empty
    // and the release addresses lead to the local service.
    ASSERT_TRUE(QDir(XrayBinaryManager::installDir()).removeRecursively());
    ASSERT_TRUE(QDir(SingboxBinaryManager::_installDir()).removeRecursively());
    QTemporaryDir emptyShipped;
    EnginePreparation::setShippedEnginesDirForTesting(emptyShipped.path());
    setEnv("ZELMO_RELEASE_API_URL", local.baseUrl().toString().toUtf8());
    setEnv("ZELMO_RELEASE_DOWNLOAD_URL", local.baseUrl().toString().toUtf8());
    connectNotifier();
    // The override is static and would outlast the temporary folder it names.
    EnginePreparation::setShippedEnginesDirForTesting({});
    EXPECT_EQ(notifier->status(), VpnStatus::error);
    EXPECT_TRUE(notifier->isDownloadError());
    EXPECT_TRUE(notifier->errorMessage().has_value());
    // A failed preparation is an outcome as well, so the last stage of the download does not stay
    // on display.
    EXPECT_FALSE(notifier->progress().has_value());
    // A later connect that gets as far as the backend clears the flag.
    local.injectFault(QStringLiteral("/api/user/subscription"), Fault::withStatus(503), 1);
    connectNotifier();
    EXPECT_FALSE(notifier->isDownloadError());
}

TEST_F(VpnNotifierTest, AnUnrequestedDropEngagesTheKillSwitchAndAUserDisconnectDoesNot) {
    test::waitFor(notifier->setKillSwitch(true));
    EXPECT_TRUE(test::waitFor(Preferences::getKillSwitch()));
    EXPECT_EQ(activations(), 0) << "turning the setting on engages nothing";

    struct Case {
        const char *what;
        bool crash;
        VpnStatus after;
    };
    const Case cases[] = {{"clean engine exit", false, VpnStatus::disconnected},
                          {"engine killed", true, VpnStatus::error}};
    // Expected totals: the first connect finds no block and lifts none, and its drop brings the
    // activations to 1. The second connect lifts that block, so restores are 1, and its drop makes
    // 2. The connect after the loop brings the restores to 2.
    int expectedActivations = 0;
    for (const Case &c : cases) {
        connectAndWaitConnected();
        // The block of the previous case was lifted before this tunnel started.
        EXPECT_EQ(restores(), expectedActivations) << c.what;
        dropTunnel(c.crash);
        ASSERT_TRUE(test::waitUntil([&] { return notifier->status() == c.after; }, 10000)) << c.what;
        ++expectedActivations;
        // The status changes before the firewall script has run, so the activation is waited for
        // separately.
        ASSERT_TRUE(test::waitUntil([&] { return activations() == expectedActivations; }, 10000)) << c.what;
        if (c.crash) {
            // Only the crash has a text. A clean exit ends as disconnected, which is not shown as
            // an error though it engages the block as well.
            EXPECT_EQ(notifier->errorMessage(), vpn_failure_texts::tunnelTestFailed());
        }
        EXPECT_TRUE(markerExists()) << c.what;
    }

    // A user disconnect lifts the block left from before and engages nothing.
    connectAndWaitConnected();
    EXPECT_EQ(restores(), 2);
    // Drops the changes of the connect, so that the loop below sees those of the disconnect alone.
    seen.clear();
    test::waitFor(notifier->disconnect());
    EXPECT_EQ(activations(), 2);
    EXPECT_FALSE(markerExists());
    bool sawDisconnected = false;
    for (const Seen &s : seen) {
        if (s.status == VpnStatus::disconnected) {
            sawDisconnected = true;
            // A clean drop reaches the same status, so the flag has to be still set when this
            // event comes in; it is what lets a listener tell a wanted end from an unwanted one.
            EXPECT_TRUE(s.disconnecting) << "the disconnected event arrives while the disconnect runs";
        }
    }
    EXPECT_TRUE(sawDisconnected);
    // An activation would follow the status with some delay, so the count is looked at again after
    // a while.
    test::runFor(300);
    EXPECT_EQ(activations(), 2);
}

TEST_F(VpnNotifierTest, TurningTheSettingOffLiftsAnEngagedBlock) {
    test::waitFor(notifier->setKillSwitch(true));
    connectAndWaitConnected();
    dropTunnel(true);
    ASSERT_TRUE(test::waitUntil([&] { return activations() == 1; }, 10000));
    // The script call and the marker are separate steps of one activation. Turning the setting off
    // before both are there would test a half-engaged block.
    ASSERT_TRUE(test::waitUntil([&] { return markerExists(); }, 10000));
    // The drop itself lifts nothing; the one restore expected below comes from the setting.
    EXPECT_EQ(restores(), 0);
    test::waitFor(notifier->setKillSwitch(false));
    EXPECT_FALSE(notifier->killSwitch());
    EXPECT_EQ(restores(), 1);
    EXPECT_FALSE(markerExists());
    EXPECT_FALSE(test::waitFor(Preferences::getKillSwitch()));

    // The stored setting is what a new notifier starts from.
    test::waitFor(Preferences::setKillSwitch(true));
    // A second notifier stands for the next start of the app. Its constructor reads the setting
    // without being waited for, hence the polling.
    VpnNotifier other;
    ASSERT_TRUE(test::waitUntil([&] { return other.killSwitch(); }));
    other.dispose();
}

TEST_F(VpnNotifierTest, TurningTheSettingOffIsStoredAndLiftsTheBlockWhenTheNotifierGoesMeanwhile) {
    test::waitFor(notifier->setKillSwitch(true));
    // Engaged directly through the service, since no tunnel is needed for a block to exist.
    ASSERT_TRUE(test::waitFor(notifier->service().activateKillSwitch()));
    ASSERT_TRUE(markerExists());
    // The setting goes off and the notifier goes at once, as a sign-out right after it would.
    QCoro::Task<> turningOff = notifier->setKillSwitch(false);
    // The task goes on after the notifier is destroyed, so what it still has to do, storing the
    // choice and lifting the block, must not touch the notifier any more.
    notifier->dispose();
    notifier.reset();
    test::waitFor(std::move(turningOff));
    EXPECT_FALSE(test::waitFor(Preferences::getKillSwitch())) << "the choice is stored";
    EXPECT_EQ(restores(), 1) << "and the block lifted";
    EXPECT_FALSE(markerExists());
}

// The steps after the endpoint is known run side by side now, yet as before only once it is
// known: a subscription that fails lifts no block and stops no latency engine. A latency engine
// whose stop fails holds nothing back.
TEST_F(VpnNotifierTest, TheBlockIsLiftedAndTheLatencyEngineStoppedOnlyOnceTheEndpointIsKnown) {
    test::waitFor(notifier->setKillSwitch(true));
    connectAndWaitConnected();
    dropTunnel(true);
    ASSERT_TRUE(test::waitUntil([&] { return activations() == 1 && markerExists(); }, 10000));

    // A latency engine as the app would find it: a program whose image is "xray.exe", named by
    // "ping.pid". Stopping it fails.
    QTemporaryDir folder;
    const QString image = QDir(folder.path()).filePath(QStringLiteral("xray.exe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), image));
    QProcess latencyEngine;
    latencyEngine.start(image, {QStringLiteral("60")});
    ASSERT_TRUE(latencyEngine.waitForStarted());
    const QString pidFile = PingService::_pidFilePath();
    // No latency engine has run in this test, so the folder of the pid file may not exist yet.
    QDir().mkpath(QFileInfo(pidFile).absolutePath());
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(latencyEngine.processId()));
    file.close();
    // The text has to be the very script the service sends: it selects the failing rule and is
    // compared for equality when the stops are counted.
    const QString stopScript = QStringLiteral("Stop-Process -Id %1 -Force -ErrorAction SilentlyContinue")
                                   .arg(latencyEngine.processId());
    // setRules() takes the place of what SetUp added, so those rules are given again. The failing
    // stop comes before the rule for PowerShell as such, which would match it too.
    commands.setRules({StandInRule::forProgram("powershell").scriptContains(stopScript).exitCode(1),
                       queryRule().output(kProfilesJson), activationRule(), restoreRule(),
                       StandInRule::forProgram("powershell")});
    const auto stops = [&] {
        int n = 0;
        for (const StandInCall &call : commands.calls(QStringLiteral("powershell")))
            n += call.script() == stopScript ? 1 : 0;
        return n;
    };

    for (const bool ahead : {false, true}) {
        // The fault covers one request, so each of the two passes needs its own. With a fetch
        // ahead it hits the request started before connect().
        local.injectFault(QStringLiteral("/api/user/subscription"), Fault::withStatus(503), 1);
        if (ahead) {
            auto fetching = VpnNotifier::fetchEndpoints();
            test::waitFor(notifier->connect(loopbackServer(), std::move(fetching)));
        } else {
            connectNotifier();
        }
        EXPECT_EQ(notifier->status(), VpnStatus::error) << ahead;
        // The steps after the endpoint run side by side, and one started too early could still be
        // under way when connect() returns; the pause lets it show.
        test::runFor(200);
        EXPECT_EQ(restores(), 0) << ahead;
        EXPECT_TRUE(markerExists()) << ahead;
        EXPECT_EQ(stops(), 0) << ahead;
        EXPECT_TRUE(QFile::exists(pidFile)) << ahead;
    }

    connectAndWaitConnected();
    EXPECT_EQ(restores(), 1);
    EXPECT_FALSE(markerExists());
    // The stop was tried once and failed, yet the tunnel came up and the pid file is gone all the
    // same.
    EXPECT_EQ(stops(), 1);
    EXPECT_FALSE(QFile::exists(pidFile));
    test::waitFor(notifier->disconnect());
    // The stop script was only answered, not carried out, so the process still runs and the test
    // has to end it.
    latencyEngine.kill();
    latencyEngine.waitForFinished();
}

TEST_F(VpnNotifierTest, ASecondConnectWhileConnectingIsIgnored) {
    auto first = notifier->connect(loopbackServer());
    // connect() sets the status before it first waits. The second call finds it set and returns
    // without doing anything.
    EXPECT_EQ(notifier->status(), VpnStatus::connecting);
    test::waitFor(notifier->connect(loopbackServer()));
    test::waitFor(std::move(first));
    ASSERT_TRUE(test::waitUntil([&] { return notifier->status() == VpnStatus::connected; }, 20000));
    // One fetch for two calls: the second did not even begin. A disconnected tunnel at the end
    // leaves nothing for the next test.
    EXPECT_EQ(local.requestCount(QStringLiteral("/api/user/subscription")), 1);
    test::waitFor(notifier->disconnect());
}

TEST_F(VpnNotifierTest, DisposeWhileConnectingLeavesNoEngine) {
    // Keeps Xray from listening for three seconds, so the connect hangs between a started engine
    // and a ready one, where a dispose has most to clean up.
    setEnv("ZELMO_STANDIN_XRAY_LISTEN_DELAY_MS", "3000");
    QSignalSpy changes(notifier.get(), &VpnNotifier::changed);
    auto connecting = notifier->connect(loopbackServer());
    ASSERT_TRUE(test::waitUntil([&] { return pidFiles().xray.has_value(); }, 10000));
    // Read before the dispose, which removes the files; the processes could not be found
    // afterwards.
    const EnginePids engines = pidFiles();
    const int before = int(changes.count());
    notifier->dispose();
    // The connect has to come to an end after the dispose rather than wait for an engine that was
    // stopped.
    test::waitFor(std::move(connecting));
    test::runFor(200);
    expectNothingLeft(engines);
    EXPECT_EQ(changes.count(), before);
    // The status stays where the dispose met it: a disposed notifier takes in no further events.
    EXPECT_EQ(notifier->status(), VpnStatus::connecting);
}

TEST_F(VpnNotifierTest, AUserDisconnectWhileFetchingStopsTheConnect) {
    // Holds the fetch for 300 ms, so the disconnect comes when there is no engine to stop and can
    // only take effect by making the connect give up afterwards.
    local.injectFault(QStringLiteral("/api/user/subscription"), Fault::delay(300), 1);
    auto connecting = notifier->connect(loopbackServer());
    test::waitFor(notifier->disconnect());
    test::waitFor(std::move(connecting));
    // Leaves time for an engine that a connect not stopped would start once its fetch was
    // answered.
    test::runFor(300);
    EXPECT_EQ(notifier->status(), VpnStatus::disconnected);
    EXPECT_FALSE(pidFiles().xray.has_value());
    EXPECT_FALSE(isListening(2081));
}

TEST_F(VpnNotifierTest, EngineProgressShowsWhileConnectingUntilReadyOrAnOutcome) {
    WindowsVpnService &tunnel = notifier->service();
    // An event and the stage shown after it; an empty stage means that no progress is shown.
    struct Step {
        std::function<void()> event;
        std::optional<QString> stage;
    };
    // The signals of the service are emitted by hand, so no engine runs and the order is fixed. A
    // repeated connecting keeps the stage on display, while "ready", connected and error remove
    // it. Progress after connected shows again, so it is not bound to the connecting status.
    const std::vector<Step> steps = {
        {[&] { emit tunnel.statusStream(VpnStatus::connecting); }, std::nullopt},
        {[&] {
             emit tunnel.binaryProgressStream({0.25, QStringLiteral("downloading")});
         },
         QStringLiteral("downloading")},
        {[&] {
             emit tunnel.binaryProgressStream({std::nullopt, QStringLiteral("extracting")});
         },
         QStringLiteral("extracting")},
        {[&] { emit tunnel.statusStream(VpnStatus::connecting); }, QStringLiteral("extracting")},
        {[&] {
             emit tunnel.binaryProgressStream({std::nullopt, QStringLiteral("ready")});
         },
         std::nullopt},
        {[&] {
             emit tunnel.binaryProgressStream({std::nullopt, QStringLiteral("checking-version")});
         },
         QStringLiteral("checking-version")},
        {[&] { emit tunnel.statusStream(VpnStatus::connected); }, std::nullopt},
        {[&] {
             emit tunnel.binaryProgressStream({0.5, QStringLiteral("downloading")});
         },
         QStringLiteral("downloading")},
        {[&] { emit tunnel.statusStream(VpnStatus::error); }, std::nullopt},
    };
    seen.clear();
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].event();
        // Only the stage is compared, with a missing progress mapped to a missing stage; the
        // fraction plays no part here.
        EXPECT_EQ(notifier->progress() ? std::optional<QString>(notifier->progress()->stage) : std::nullopt,
                  steps[i].stage)
            << "step " << i;
    }
    // Nine events give nine entries. That includes the repeated connecting, which leaves the stage
    // as it was.
    EXPECT_EQ(seen.size(), steps.size()) << "every event notifies";
    // An error without a message of its own gets the tunnel's text.
    EXPECT_EQ(notifier->errorMessage(), vpn_failure_texts::tunnelTestFailed());
}

// The rights of a running process do not change: a yes is asked for once, then kept; a no, or a
// check that could not tell, is asked again at the next check.
TEST_F(VpnNotifierTest, AYesToTheAdministratorCheckIsKeptAndANoIsAskedAgain) {
    // For a given exit code and output, the answer expected each time and how often the script
    // runs for three questions.
    struct Case {
        const char *name;
        int exitCode;
        const char *output;
        bool admin;
        int checks;
    };
    // The failing check prints "True" but exits with 1: the exit code takes precedence, so the
    // output does not turn it into a yes.
    for (const Case &c : {Case{"yes", 0, "True", true, 1}, Case{"no", 0, "False", false, 3},
                          Case{"a check that fails", 1, "True", false, 3}}) {
        SCOPED_TRACE(c.name);
        // The yes is kept in the notifier, so each case needs a new one; the first case would
        // otherwise answer for the others.
        VpnNotifier fresh;
        commands.setRules({StandInRule::forProgram("powershell")
                               .scriptContains(QStringLiteral("IsInRole"))
                               .exitCode(c.exitCode)
                               .output(c.output),
                           StandInRule::forProgram("powershell")});
        // The log is emptied after the new notifier exists, so the count covers the three
        // questions of this case only.
        commands.clearCalls();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(test::waitFor(fresh.checkAdmin()), c.admin) << i;
        // Only scripts with the role check are counted, since PowerShell may be called for other
        // things as well.
        int checks = 0;
        for (const StandInCall &call : commands.calls(QStringLiteral("powershell")))
            checks += call.script().contains(QStringLiteral("IsInRole")) ? 1 : 0;
        EXPECT_EQ(checks, c.checks);
        fresh.dispose();
    }
}
