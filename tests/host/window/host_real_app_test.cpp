// The real ZelmoVPN with the real app library, as the build lays them out (bin/ZelmoVPN and
// bin/data/app.so), on a virtual display with a tray host. Every outside address points at a
// closed loopback port and the Windows commands are stand-ins, so nothing leaves the machine.
#include "host_process.h"
#include "virtual_display.h"

#include "support/stand_in_commands.h"
#include "support/test_program.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace {

constexpr const char *kAddressVariables[] = {"ZELMO_BACKEND_URL",         "ZELMO_IP_ECHO_URL",
                                             "ZELMO_IP_ECHO_IPV4_URL",    "ZELMO_IP_ECHO_IPV4_PLAIN_URL",
                                             "ZELMO_GEO_IPWHOIS_URL",     "ZELMO_GEO_IPAPI_URL",
                                             "ZELMO_GEO_GEOJS_URL",       "ZELMO_HTTP_204_URL",
                                             "ZELMO_SPEED_TEST_URL",      "ZELMO_DNS_LEAK_TEST_URL",
                                             "ZELMO_FLAG_IMAGES_URL",     "ZELMO_RELEASE_API_URL",
                                             "ZELMO_RELEASE_DOWNLOAD_URL"};

TEST(HostWithTheRealApp, ShowsTheAppsFirstPageAndQuitsWithZero) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.problem().toStdString();
    StandInCommands commands;
    commands.add(StandInRule::anyProgram().exitCode(0));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display.name());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    for (const char *variable : kAddressVariables)
        environment.insert(variable, "https://127.0.0.1:1");

    HostProcess host(test_program::path("ZelmoVPN"), environment);
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.waitUntilVisible(true, 60000)) << host.standardError().toStdString();
    const QJsonObject state = host.state();
    EXPECT_EQ(state.value("title").toString(), "Zelmo VPN");
    EXPECT_EQ(state.value("width").toInt(), 1200);
    EXPECT_EQ(state.value("height").toInt(), 720);
    EXPECT_TRUE(state.value("frameless").toBool());

    ASSERT_EQ(host.command("close"), "ok");
    EXPECT_TRUE(host.waitUntilVisible(false));
    ASSERT_EQ(host.command("trayOpen"), "ok");
    EXPECT_TRUE(host.waitUntilVisible(true));
    ASSERT_EQ(host.command("trayQuit"), "ok");
    ASSERT_TRUE(host.waitForExit(20000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);
}

} // namespace
