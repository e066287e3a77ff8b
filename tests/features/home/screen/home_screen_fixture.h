#pragma once

#include "app/zelmo_vpn_app.h"
#include "bridge/notifications_channel.h"
#include "bridge/plugin_channels.h"
#include "core/common/detached_task.h"
#include "core/storage/token_storage.h"
#include "core/vpn/kill_switch.h"
#include "core/vpn/kill_switch_fixture.h"
#include "core/vpn/tunnel/tunnel_fixture.h"
#include "core/vpn/windows_vpn_service.h"
#include "features/home/home_screen.h"
#include "features/home/vpn_notifier.h"
#include "features/home/widgets/connection_card.h"
#include "features/home/widgets/left_sidebar.h"
#include "home_subscription.h"
#include "support/app/fake_host.h"
#include "support/app/shown_app.h"
#include "ui/widgets/window_chrome.h"
#include "support/qstring_printer.h"
#include "support/stand_in_commands.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/overlay_host.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

inline const QString kAdminProbe = QStringLiteral("IsInRole");

// The app signed in as the demo user, with the backend's first server pointing at the test's VLESS
// server; desktop notifications go to the fake host.
class HomeScreenTest : public TunnelTest {
protected:
    void SetUp() override {
        home_test::clearPreferences();
        TunnelTest::SetUp();
        QFile::remove(test::waitFor(KillSwitch::_killSwitchMarker()));
        // A reference, so the new port lands in the backend's own list and not in a copy.
        Json &servers = local.backend().servers();
        servers[0]["port"] = endpoint().port;
        subscription.setEndpoints({endpoint()});
        subscription.install(local);
        // Every outside service the home page reaches is the local service.
        for (const char *name : {"ZELMO_HTTP_204_URL", "ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL",
                                 "ZELMO_GEO_GEOJS_URL", "ZELMO_SPEED_TEST_URL", "ZELMO_DNS_LEAK_TEST_URL",
                                 "ZELMO_RELEASE_API_URL", "ZELMO_RELEASE_DOWNLOAD_URL"})
            setEnv(name, local.baseUrl().toString().toUtf8());
        setEnv("ZELMO_FLAG_IMAGES_URL", local.url(QStringLiteral("/flags")).toString().toUtf8());
    }
    void TearDown() override {
        root.reset();
        // Requests and notifications the page left in flight end here, against this test's
        // service and host, and never reach the next test's.
        test::runFor(500);
        TunnelTest::TearDown();
    }

    // adminDelayMs: how long the administrator check takes to answer.
    void startApp(bool admin = true, int adminDelayMs = 0) {
        // Each call adds its rules again, so a test that starts the app twice clears them in
        // between with setRules({}).
        commands.add(StandInRule::forProgram("powershell")
                         .scriptContains(kAdminProbe)
                         .output(admin ? "True" : "False")
                         .delayMs(adminDelayMs));
        commands.add(kill_switch_test::queryRule().output(kill_switch_test::kProfilesJson));
        // Without a script condition, this covers the PowerShell calls that the two rules above do
        // not describe.
        commands.add(StandInRule::forProgram("powershell"));
        root = test::showLoadedApp();
        ASSERT_NE(root, nullptr);
        home = root->findChild<HomeScreen *>();
        ASSERT_NE(home, nullptr);
        home->vpn().service().setReadinessPollIntervalForTesting(kFastPoll);
        // Waits for the server load to end, not for servers to exist: an empty list passes too.
        ASSERT_TRUE(
            test::waitUntil([&] { return !home->loadingServers() && home->user().has_value(); }, 10000));
    }

    // Repeated titles are kept, so a test can count them to prove that a notification was shown
    // once.
    QStringList notificationTitles() const {
        QStringList titles;
        for (const bridge::MethodCall &call : host.callsOn(bridge::kNotificationsChannel))
            if (call.method == bridge::kNotificationsShowMethod)
                titles.append(
                    QString::fromStdString(call.argument.asMap().at(bridge::kNotificationTitleKey).asText()));
        return titles;
    }
    // Runs pending events first, so polling it lets a dialog open or close; null means none is
    // there.
    AlertCard *dialog() const {
        QCoreApplication::processEvents();
        return root->overlays()->findChild<AlertCard *>();
    }
    // The point is in the widget's own coordinates; by default a 101 by 41 widget is clicked at
    // (50, 20).
    static void tap(QWidget *widget, std::optional<QPoint> at = std::nullopt) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.value_or(widget->rect().center()));
    }

    // Members are destroyed in reverse order, so the app goes before the host and commands
    // declared above it.
    FakeHost host;
    StandInCommands commands;
    home_test::Subscription subscription;
    test::WindowChromeOn chrome;
    std::unique_ptr<ZelmoVpnApp> root;
    // Turns null by itself when the page is deleted, which tests use as the sign that a sign-out
    // has finished.
    QPointer<HomeScreen> home;
};
