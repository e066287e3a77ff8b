#include "home_screen_fixture.h"

#include "app/app_startup.h"
#include "bridge/host_lifecycle_channel.h"
#include "bridge/window_manager_channel.h"
#include "core/api/user_api.h"
#include "core/common/app_error.h"
#include "core/common/bidi_text.h"
#include "core/vpn/engine_preparation.h"
#include "core/vpn/singbox_binary_manager.h"
#include "support/task_failure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <csignal>

using namespace kill_switch_test;

TEST_F(HomeScreenTest, ConnectsDisconnectsAndSignsOutThroughTheUi) {
    startApp();
    ASSERT_EQ(home->servers().size(), local.backend().servers().size());
    ASSERT_TRUE(home->selectedServer().has_value());
    EXPECT_EQ(home->selectedServer()->id, home->servers().first().id);
    ConnectionCard *card = home->connectionCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->countryText(), BidiText::isolated(home->servers().first().country));
    EXPECT_EQ(card->buttonLabel(), "Connect");

    // What the card says after each change the home screen has handled.
    QStringList shown;
    QObject::connect(&home->vpn(), &VpnNotifier::changed, card,
                     [&] { shown.append(card->statusText() + QStringLiteral(" | ") + card->buttonLabel()); });
    tap(card->connectButton());
    ASSERT_TRUE(test::waitUntil([&] { return home->vpn().status() == VpnStatus::connecting; }, 10000));
    // The engine preparation reports through the tunnel service while connecting.
    emit home->vpn().service().binaryProgressStream(SingboxProgress{0.456, QStringLiteral("downloading")});

    ASSERT_TRUE(test::waitUntil([&] { return home->vpn().status() == VpnStatus::connected; }, 20000))
        << home->vpn().errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(card->statusText(), "Protected");
    EXPECT_TRUE(shown.contains(QStringLiteral("Downloading VPN engine… 46% | Disconnect")))
        << shown.join(", ").toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return home->tunnelIp() != QStringLiteral("—"); }, 10000));
    EXPECT_EQ(home->tunnelIp(), "127.0.0.1");
    EXPECT_EQ(card->ipText(), home->tunnelIp());
    EXPECT_EQ(home->connectedServer()->id, home->selectedServer()->id);
    ASSERT_TRUE(test::waitUntil([&] { return notificationTitles().contains("Zelmo VPN connected"); }, 5000));

    // Choosing another server while connected is ignored.
    home->_onSelectServer(home->servers().last());
    EXPECT_EQ(home->selectedServer()->id, home->servers().first().id);

    tap(card->connectButton());
    ASSERT_TRUE(test::waitUntil([&] { return home->vpn().status() == VpnStatus::disconnected; }, 20000));
    ASSERT_TRUE(
        test::waitUntil([&] { return notificationTitles().contains("Zelmo VPN disconnected"); }, 5000));
    test::runFor(300);
    EXPECT_EQ(notificationTitles().count("Zelmo VPN disconnected"), 1) << shown.join(", ").toStdString();
    EXPECT_EQ(notificationTitles().count("Zelmo VPN connected"), 1);
    EXPECT_EQ(home->connectionClock(), "00:00:00");
    EXPECT_EQ(home->tunnelIp(), "—");
    EXPECT_TRUE(home->downloadHistory().isEmpty());
    EXPECT_FALSE(home->connectedServer().has_value());

    tap(home->sidebar()->logOutButton());
    ASSERT_TRUE(test::waitUntil([&] { return home.isNull(); }, 10000));
    EXPECT_EQ(root->navigator()->findChild<QWidget *>(QStringLiteral("login-screen")) != nullptr, true);
    EXPECT_FALSE(test::waitFor(TokenStorage::getAccessToken()).has_value());
}

TEST_F(HomeScreenTest, AnExpiredLoginOnTheUserReloadSignsOutOnce) {
    startApp();
    int logouts = 0;
    local.addRoute("POST", QStringLiteral("/api/auth/logout"), [&logouts](const LocalRequest &) {
        ++logouts;
        return LocalResponse::json(200, Json::object());
    });
    local.addRoute("GET", QStringLiteral("/api/user/me"), [](const LocalRequest &) {
        return LocalResponse::json(401, Json{{"success", false}, {"message", "Session expired"}});
    });
    detached::start(home->_loadUser());
    detached::start(home->_loadUser());
    ASSERT_TRUE(test::waitUntil([&] { return home.isNull(); }, 10000));
    test::runFor(300);
    EXPECT_EQ(logouts, 1);
    EXPECT_NE(root->navigator()->findChild<QWidget *>(QStringLiteral("login-screen")), nullptr);
}

TEST_F(HomeScreenTest, WithoutAdministratorRightsTheDialogOffersTheElevatedRestart) {
    startApp(false);
    std::vector<int> exits;
    home->vpn().service().setProcessExitForTesting([&](int code) { exits.push_back(code); });

    // Cancel leaves everything as it was.
    tap(home->connectionCard()->connectButton());
    AlertCard *card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 10000));
    EXPECT_EQ(card->title(), "Administrator Required");
    tap(card->buttonWithText(QStringLiteral("Cancel")));
    ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }, 3000));
    EXPECT_EQ(home->vpn().status(), VpnStatus::disconnected);
    EXPECT_TRUE(exits.empty());

    tap(home->connectionCard()->connectButton());
    ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 10000));
    tap(card->buttonWithText(QStringLiteral("Restart as Admin")));
    ASSERT_TRUE(test::waitUntil([&] { return !exits.empty(); }, 10000));
    EXPECT_EQ(exits, std::vector<int>{0});
    bool relaunched = false;
    for (const StandInCall &call : commands.calls(QStringLiteral("powershell")))
        relaunched = relaunched || (call.script().startsWith(QStringLiteral("Start-Process -FilePath ")) &&
                                    call.script().endsWith(QStringLiteral(" -Verb RunAs")));
    EXPECT_TRUE(relaunched);
    EXPECT_EQ(home->vpn().status(), VpnStatus::disconnected);
}

TEST_F(HomeScreenTest, OneFailedAttemptShowsOneErrorDialogAndNotifiesTheFailure) {
    startApp();
    WindowsVpnService &tunnel = home->vpn().service();
    emit tunnel.statusStream(VpnStatus::connecting);
    emit tunnel.statusStream(VpnStatus::error);
    emit tunnel.statusStream(VpnStatus::error);
    test::waitFor(home->vpn().setKillSwitch(false));
    AlertCard *card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 3000));
    EXPECT_EQ(card->title(), "Connection Error");
    EXPECT_EQ(home->errorDialogsShown(), 1);
    ASSERT_TRUE(
        test::waitUntil([&] { return notificationTitles().contains("Zelmo VPN connection failed"); }, 3000));
    tap(card->buttonWithText(QStringLiteral("OK")));
    ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }, 3000));

    // The next attempt's failure shows it again.
    emit tunnel.statusStream(VpnStatus::connecting);
    emit tunnel.statusStream(VpnStatus::error);
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 3000));
    EXPECT_EQ(home->errorDialogsShown(), 2);
}

TEST_F(HomeScreenTest, TurningTheKillSwitchOnNeedsConfirmationAndOffDoesNot) {
    startApp();
    LeftSidebar *sidebar = home->sidebar();
    SidebarRow *row = sidebar->rows()[3];

    // A tap outside the confirmation counts as Cancel.
    tap(row);
    AlertCard *card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 3000));
    EXPECT_EQ(card->title(), "Kill Switch enabled");
    QTest::mouseClick(root->overlays()->childAt(5, 700) ? root->overlays()->childAt(5, 700)
                                                        : root->overlays(),
                      Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }, 3000));
    test::runFor(100);
    EXPECT_FALSE(home->vpn().killSwitch());

    tap(row);
    ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 3000));
    tap(card->buttonWithText(QStringLiteral("OK")));
    ASSERT_TRUE(test::waitUntil([&] { return home->vpn().killSwitch(); }, 5000));
    EXPECT_EQ(row->toggle(), std::optional<bool>(true));

    tap(row);
    ASSERT_TRUE(test::waitUntil([&] { return !home->vpn().killSwitch(); }, 5000));
    EXPECT_EQ(dialog(), nullptr);
}

// The host's Quit as both hosts make it: the app is told, then every engine is killed; the
// toolkit may still deliver the events of their end afterwards. None of that is a drop of the
// tunnel: no kill-switch script runs although the setting is on.
TEST_F(HomeScreenTest, AtTheHostsEndTheEnginesGoWithoutADropAndTheKillSwitchStaysOff) {
    startApp();
    AppStartup::installHostEvents(&appTestMessenger());
    test::waitFor(home->vpn().setKillSwitch(true));
    tap(home->connectionCard()->connectButton());
    ASSERT_TRUE(test::waitUntil([&] { return home->vpn().status() == VpnStatus::connected; }, 20000))
        << home->vpn().errorMessage().value_or(QString()).toStdString();
    const EnginePids engines = pidFiles();
    ASSERT_TRUE(engines.xray && engines.singbox);

    std::optional<bridge::MethodOutcome> told;
    appTestMessenger().invokeMethod(bridge::kHostLifecycleChannel,
                                    bridge::MethodCall{bridge::kHostEndingMethod, {}},
                                    [&told](bridge::MethodOutcome outcome) { told = std::move(outcome); });
    for (const qint64 pid : {*engines.xray, *engines.singbox})
        ::kill(pid_t(pid), SIGKILL);
    ASSERT_TRUE(
        test::waitUntil([&] { return !isAlive(*engines.xray) && !isAlive(*engines.singbox); }, 10000));
    // The turns in which the end of the engines would reach the app's handlers.
    test::runFor(1000);
    for (const char *channel : {bridge::kHostLifecycleChannel, bridge::kWindowManagerEventsChannel})
        appTestMessenger().setMethodCallHandler(channel, nullptr);

    ASSERT_TRUE(told.has_value());
    EXPECT_TRUE(told->isSuccess());
    int activations = 0;
    for (const StandInCall &call : firewallChanges(commands.calls(QStringLiteral("powershell"))))
        activations += isActivation(call) ? 1 : 0;
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(QFile::exists(test::waitFor(KillSwitch::_killSwitchMarker())));
    EXPECT_FALSE(pidFiles().xray.has_value());
    EXPECT_FALSE(pidFiles().singbox.has_value());
}

TEST(HomeScreenClock, TheDurationIsTheClocksFormat) {
    EXPECT_EQ(HomeScreen::_formatDuration(std::chrono::seconds(100 * 3600 + 61)), "100:01:01");
}

TEST_F(HomeScreenTest, AResumeRegistersTheDeviceAgainOnlyAfterFiveMinutes) {
    startApp();
    ASSERT_TRUE(test::waitUntil([&] { return home->lastDeviceRegistration().has_value(); }, 10000));
    int registrations = 0;
    local.addRoute("POST", QStringLiteral("/api/device/register"), [&registrations](const LocalRequest &) {
        ++registrations;
        return LocalResponse::json(200, Json{{"success", true}, {"data", Json::object()}});
    });
    const DateTime registered = *home->lastDeviceRegistration();
    const struct {
        qint64 seconds;
        int registrations;
    } cases[] = {{200, 0}, {300, 0}, {301, 1}};
    for (const auto &c : cases) {
        home->setClockForTesting([&] { return registered.addMicroseconds(c.seconds * 1'000'000); });
        registrations = 0;
        home->_onResumed();
        if (c.registrations > 0)
            ASSERT_TRUE(test::waitUntil([&] { return registrations == c.registrations; }, 5000)) << c.seconds;
        else
            test::runFor(500);
        EXPECT_EQ(registrations, c.registrations) << c.seconds;
    }
    // The time is kept once the answer is in, a little after the request reached the service.
    const DateTime again = registered.addMicroseconds(301 * 1'000'000);
    EXPECT_TRUE(test::waitUntil([&] { return home->lastDeviceRegistration() == again; }, 5000));
}

// The administrator check, the account reload and the subscription fetch run side by side; each
// one's failure still ends the connect as it did when they ran one after another.
class HomeConnectSteps : public HomeScreenTest {
protected:
    static constexpr int kSlowAdminCheckMs = 400;

    // Every status the connection controller takes from now on, and for the first request of each
    // of the connect's backend calls after the tap, whether it arrived while the administrator
    // check was still running (the controller still disconnected, no dialog on show).
    void watch() {
        QObject::connect(&home->vpn(), &VpnNotifier::changed, &home->vpn(),
                         [this] { statuses.append(home->vpn().status()); });
        QObject::connect(&local, &LocalService::requestReceived, home, [this](const LocalRequest &request) {
            if (!tapped || duringCheck.contains(request.path))
                return;
            const bool dialogShown = root->overlays()->findChild<AlertCard *>() != nullptr;
            duringCheck.insert(request.path,
                               home && home->vpn().status() == VpnStatus::disconnected && !dialogShown);
        });
    }
    void tapConnect() {
        tapped = true;
        tap(home->connectionCard()->connectButton());
    }
    // Both of the connect's backend calls went out beside the check.
    void expectFetchedBesideTheCheck() const {
        EXPECT_TRUE(duringCheck.value(QStringLiteral("/api/user/me"))) << "the account reload";
        EXPECT_TRUE(duringCheck.value(QStringLiteral("/api/user/subscription"))) << "the subscription";
    }
    static void expectNoTunnel() {
        EXPECT_FALSE(QFile::exists(WindowsVpnService::_xrayPidFilePath()));
        EXPECT_FALSE(
            QFile::exists(QDir(WindowsVpnService::_tempDir()).filePath(QStringLiteral("xray_config.json"))));
    }
    void expiredLogin() {
        local.addRoute("GET", QStringLiteral("/api/user/me"), [](const LocalRequest &) {
            return LocalResponse::json(401, Json{{"success", false}, {"message", "Session expired"}});
        });
    }

    QList<VpnStatus> statuses;
    bool tapped = false;
    QHash<QString, bool> duringCheck;
};

TEST_F(HomeConnectSteps, WithoutAdministratorRightsWhatWasFetchedMeanwhileIsLeftUnheeded) {
    startApp(false, kSlowAdminCheckMs);
    watch();
    tapConnect();
    AlertCard *card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 10000));
    EXPECT_EQ(card->title(), "Administrator Required");
    expectFetchedBesideTheCheck();
    tap(card->buttonWithText(QStringLiteral("Cancel")));
    ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }, 3000));
    test::runFor(500);
    ASSERT_FALSE(home.isNull()) << "still signed in";
    EXPECT_TRUE(test::waitFor(TokenStorage::getAccessToken()).has_value());
    EXPECT_EQ(home->vpn().status(), VpnStatus::disconnected);
    EXPECT_FALSE(statuses.contains(VpnStatus::connecting));
    expectNoTunnel();
}

// The account reload that runs beside the administrator check signs an expired session out, once,
// and nothing connects: when the check passes, and as any reload does when the connect ends early
// (no administrator rights, no server chosen).
class HomeSignOutBesideTheCheck : public HomeConnectSteps {
protected:
    void expectSignedOutByTheConnect(bool admin) {
        startApp(admin, kSlowAdminCheckMs);
        watch();
        int logouts = 0;
        local.addRoute("POST", QStringLiteral("/api/auth/logout"), [&logouts](const LocalRequest &) {
            ++logouts;
            return LocalResponse::json(200, Json::object());
        });
        expiredLogin();
        tapConnect();
        // Checked as the requests arrive: the page goes with the sign-out.
        ASSERT_TRUE(test::waitUntil([&] { return home.isNull(); }, 10000)) << "signed out";
        test::runFor(500);
        EXPECT_EQ(logouts, 1);
        EXPECT_NE(root->navigator()->findChild<QWidget *>(QStringLiteral("login-screen")), nullptr);
        EXPECT_FALSE(test::waitFor(TokenStorage::getAccessToken()).has_value());
        EXPECT_FALSE(statuses.contains(VpnStatus::connecting));
        expectFetchedBesideTheCheck();
        expectNoTunnel();
    }
};

TEST_F(HomeSignOutBesideTheCheck, WithoutAdministratorRightsAnExpiredLoginFoundMeanwhileSignsOut) {
    expectSignedOutByTheConnect(false);
}

TEST_F(HomeSignOutBesideTheCheck, WithoutAServerChosenAnExpiredLoginFoundMeanwhileSignsOut) {
    local.backend().servers() = Json::array();
    expectSignedOutByTheConnect(true);
}

TEST_F(HomeSignOutBesideTheCheck, AnExpiredLoginFoundBesideTheAdministratorCheckSignsOutWithoutConnecting) {
    expectSignedOutByTheConnect(true);
}

// A connect that goes on while the user signs out begins no preparation of the engines.
TEST_F(HomeConnectSteps, AConnectDuringASignOutPreparesNoEngine) {
    startApp();
    // The backend holds the sign-out, so the page is still there when the connect goes on.
    local.injectFault(QStringLiteral("/api/auth/logout"), Fault::delay(8000), 1);
    detached::start(home->_signOut());
    ASSERT_TRUE(home->signingOut());
    test::waitFor(home->_toggleConnect());
    ASSERT_FALSE(home.isNull());
    EXPECT_FALSE(home->enginesAhead().begun());
    EXPECT_EQ(home->vpn().status(), VpnStatus::disconnected);
    // The sign-out ends here, not in the next test.
    EXPECT_TRUE(test::waitUntil([&] { return home.isNull(); }, 20000));
}

// A preparation begun ahead is abandoned when the user signs out while the connect still waits
// for the account, and when the page goes.
TEST_F(HomeConnectSteps, ASignOutOrTheLeavingPageAbandonsThePreparationBegunAhead) {
    for (const bool signOut : {false, true}) {
        SCOPED_TRACE(signOut ? "sign-out" : "the page goes");
        subscription.install(local);
        startApp();
        ASSERT_FALSE(home.isNull());
        // The account reload holds the connect after the preparation has begun.
        local.injectFault(QStringLiteral("/api/user/me"), Fault::delay(15000), 1);
        detached::start(home->_toggleConnect());
        ASSERT_TRUE(test::waitUntil([&] { return home->enginesAhead().begun(); }, 10000));
        const EnginesAhead begun = home->enginesAhead();
        EXPECT_FALSE(begun.abandoned());
        if (signOut)
            detached::start(home->_signOut());
        else
            root.reset();
        EXPECT_TRUE(begun.abandoned());
        // The sign-out runs to its end before the app goes.
        ASSERT_TRUE(test::waitUntil([&] { return home.isNull(); }, 20000));
        root.reset();
        local.clearFaults();
        commands.setRules({});
    }
}

// The engines' preparation is the connect's first step and needs neither the account nor the
// endpoint: it begins once the right is there, while the subscription is still on its way, and its
// failure is still the connect's, shown as before. Without the right it never begins.
TEST_F(HomeConnectSteps, TheEnginesArePreparedBesideTheSubscriptionOnceTheRightIsThere) {
    constexpr int kSubscriptionDelayMs = 1500;
    // Only the tunnel asks for sing-box (the latency sweep at sign-in prepares Xray alone). It is
    // neither installed nor shipped, and the release host has none: its preparation fails, after
    // asking the release host.
    const QString releaseApi = QStringLiteral("/repos/SagerNet/sing-box/releases/latest");
    ASSERT_TRUE(QDir(SingboxBinaryManager::_installDir()).removeRecursively());
    QTemporaryDir emptyShipped;
    EnginePreparation::setShippedEnginesDirForTesting(emptyShipped.path());
    const auto shippedBack = qScopeGuard([] { EnginePreparation::setShippedEnginesDirForTesting({}); });

    for (const bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "administrator" : "no administrator");
        startApp(admin);
        watch();
        QElapsedTimer clock;
        clock.start();
        QHash<QString, qint64> arrived;
        QObject::connect(&local, &LocalService::requestReceived, home, [&](const LocalRequest &request) {
            if (!arrived.contains(request.path))
                arrived.insert(request.path, clock.elapsed());
        });
        local.injectFault(QStringLiteral("/sub/:id"), Fault::delay(kSubscriptionDelayMs), 1);
        tapConnect();
        AlertCard *card = nullptr;
        ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 20000));
        if (!admin) {
            EXPECT_EQ(card->title(), "Administrator Required");
            tap(card->buttonWithText(QStringLiteral("Cancel")));
            test::runFor(kSubscriptionDelayMs + 500);
            EXPECT_FALSE(arrived.contains(releaseApi)) << "nothing is prepared without the right";
            root.reset();
            commands.setRules({});
            continue;
        }
        EXPECT_EQ(card->title(), "Connection Error");
        EXPECT_TRUE(home->vpn().isDownloadError());
        const QStringList subscriptionPaths = arrived.keys().filter(QStringLiteral("/sub/"));
        ASSERT_EQ(subscriptionPaths.size(), 1);
        ASSERT_TRUE(arrived.contains(releaseApi));
        EXPECT_LT(arrived.value(releaseApi),
                  arrived.value(subscriptionPaths.first()) + kSubscriptionDelayMs / 2)
            << "asked for the engine while the subscription was held back";
        expectNoTunnel();
    }
}
