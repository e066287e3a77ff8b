// The real app library started exactly as the Windows host starts it, on this machine: a host
// process with no Qt application object (tests/support/native_view_host), a native window made
// without Qt as the view, the host's own event loop, the same arguments. A break of the start
// contract (app_entry.h) on the native-window side fails here without Windows or Wine.
#include "virtual_display.h"

#include "local_service/local_service.h"
#include "support/stand_in_commands.h"
#include "support/test_program.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

constexpr const char *kClosedAddressVariables[] = {
    "ZELMO_IP_ECHO_URL",     "ZELMO_IP_ECHO_IPV4_URL", "ZELMO_IP_ECHO_IPV4_PLAIN_URL",
    "ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL",    "ZELMO_GEO_GEOJS_URL",
    "ZELMO_HTTP_204_URL",    "ZELMO_SPEED_TEST_URL",   "ZELMO_DNS_LEAK_TEST_URL",
    "ZELMO_FLAG_IMAGES_URL", "ZELMO_RELEASE_API_URL",  "ZELMO_RELEASE_DOWNLOAD_URL"};

std::map<QString, QString> readReport(const QString &path) {
    std::map<QString, QString> report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return report;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            report[QString::fromUtf8(line.left(equals))] = QString::fromUtf8(line.mid(equals + 1));
    }
    return report;
}

TEST(NativeViewContract, TheRealAppStartsInANativeWindowUnderTheHostsOwnLoop) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ready()) << display.problem().toStdString();
    StandInCommands commands;
    commands.add(StandInRule::anyProgram().exitCode(0));
    LocalService service;
    service.start();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());

    // A session from an earlier version, stored in the clear: the app opens the home page with
    // it, which it can only do over the network under the host's loop.
    const BackendState::TokenPair tokens = service.backend().issueTokens(service.backend().demoAccount());
    const QString appData = work.filePath(QStringLiteral("appdata"));
    ASSERT_TRUE(QDir().mkpath(appData + QStringLiteral("/ZelmoVPN")));
    QFile session(appData + QStringLiteral("/ZelmoVPN/session.json"));
    ASSERT_TRUE(session.open(QIODevice::WriteOnly));
    session.write(QJsonDocument(QJsonObject{{QStringLiteral("accessToken"), tokens.accessToken},
                                            {QStringLiteral("refreshToken"), tokens.refreshToken}})
                      .toJson());
    session.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("QT_NO_GLIB"));
    environment.insert(QStringLiteral("APPDATA"), appData);
    environment.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("ZELMO_BACKEND_URL"), service.baseUrl().toString());
    environment.insert(QStringLiteral("ZELMO_BACKEND_HOST_URL"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("ZELMO_TEST_CA_FILE"), service.caCertificateFile());
    for (const char *variable : kClosedAddressVariables)
        environment.insert(QString::fromLatin1(variable), QStringLiteral("https://127.0.0.1:1"));

    const QString report = work.filePath(QStringLiteral("report.txt"));
    const QString stop = work.filePath(QStringLiteral("stop"));
    QProcess host;
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(
        test_program::path(QStringLiteral("native_view_host")),
        {test_program::path(QStringLiteral("data/app.so")), report, stop, QStringLiteral("--from-test")});
    ASSERT_TRUE(host.waitForStarted(5000));

    // The home page asks for the user with the stored session: sockets and timers run under the
    // host's loop.
    const auto userAsked = [&service, &tokens] {
        for (const LocalRequest &request : service.requestsTo(QStringLiteral("/api/user/me")))
            if (request.bearerToken() == tokens.accessToken)
                return true;
        return false;
    };
    const bool asked =
        test::waitUntil([&] { return userAsked() || host.state() == QProcess::NotRunning; }, 60000);
    // Time for the host's checks of the first frame and of its resize.
    test::waitUntil([&] { return readReport(report).count(QStringLiteral("grownPainted")) > 0; }, 100);
    test::runFor(4000);
    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(test::waitUntil([&] { return host.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0);

    const std::map<QString, QString> seen = readReport(report);
    const auto value = [&seen](const char *key) {
        const auto found = seen.find(QString::fromLatin1(key));
        return found == seen.end() ? QStringLiteral("(none)") : found->second;
    };
    ASSERT_EQ(value("entry"), QStringLiteral("0"));
    EXPECT_EQ(value("firstFrame"), QStringLiteral("1"));
    // One child of the view, the app's root, filling it at the size the app asked its window for.
    EXPECT_EQ(value("firstView"), QStringLiteral("1200x720"));
    EXPECT_EQ(value("firstChildCount"), QStringLiteral("1"));
    EXPECT_EQ(value("firstChild"), QStringLiteral("0,0 1200x720"));
    EXPECT_EQ(value("firstPainted"), QStringLiteral("1"));
    // The host's window grew: the root followed and drew its larger self to the corners.
    EXPECT_EQ(value("grownView"), QStringLiteral("1320x800"));
    EXPECT_EQ(value("grownChild"), QStringLiteral("0,0 1320x800"));
    EXPECT_EQ(value("grownPainted"), QStringLiteral("1"));
    EXPECT_TRUE(value("windowCalls").contains(QStringLiteral("setSize")));
    EXPECT_TRUE(asked) << "the app never asked the local service for the signed-in user";
}

} // namespace
