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
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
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

// The real app in the native host on a virtual display, its backend the local service; a session
// from an earlier version is stored in the clear, which the app opens the home page with, and
// every other outside address is a closed loopback port.
class NativeViewContract : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready()) << display.problem().toStdString();
        commands.add(StandInRule::anyProgram().exitCode(0));
        service.start();
        ASSERT_TRUE(work.isValid());

        tokens = service.backend().issueTokens(service.backend().demoAccount());
        ASSERT_TRUE(QDir().mkpath(appData() + QStringLiteral("/ZelmoVPN")));
        QFile session(appData() + QStringLiteral("/ZelmoVPN/session.json"));
        ASSERT_TRUE(session.open(QIODevice::WriteOnly));
        session.write(QJsonDocument(QJsonObject{{QStringLiteral("accessToken"), tokens.accessToken},
                                                {QStringLiteral("refreshToken"), tokens.refreshToken}})
                          .toJson());
        session.close();

        environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display.name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.remove(QStringLiteral("QT_NO_GLIB"));
        environment.insert(QStringLiteral("APPDATA"), appData());
        environment.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("ZELMO_BACKEND_URL"), service.baseUrl().toString());
        environment.insert(QStringLiteral("ZELMO_BACKEND_HOST_URL"), QStringLiteral("127.0.0.1"));
        environment.insert(QStringLiteral("ZELMO_TEST_CA_FILE"), service.caCertificateFile());
        for (const char *variable : kClosedAddressVariables)
            environment.insert(QString::fromLatin1(variable), QStringLiteral("https://127.0.0.1:1"));
    }

    QString appData() const { return work.filePath(QStringLiteral("appdata")); }
    QString reportPath() const { return work.filePath(QStringLiteral("report.txt")); }

    void startHost() {
        host.setProcessEnvironment(environment);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(test_program::path(QStringLiteral("native_view_host")),
                   {test_program::path(QStringLiteral("data/app.so")), reportPath(),
                    work.filePath(QStringLiteral("stop")), QStringLiteral("--from-test")});
        ASSERT_TRUE(host.waitForStarted(5000));
    }

    // Asks the host to end its loop; true once it has ended by itself with 0.
    bool stopHost() {
        QFile(work.filePath(QStringLiteral("stop"))).open(QIODevice::WriteOnly);
        if (!test::waitUntil([&] { return host.state() == QProcess::NotRunning; }, 20000))
            return false;
        return host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0;
    }

    // Every line of the app's daily logs.
    QStringList logLines() const {
        QStringList lines;
        QDirIterator files(appData(), {QStringLiteral("app-*.log")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        }
        return lines;
    }

    VirtualDisplay display;
    StandInCommands commands;
    LocalService service;
    QTemporaryDir work;
    BackendState::TokenPair tokens;
    QProcessEnvironment environment;
    QProcess host;
};

TEST_F(NativeViewContract, TheRealAppStartsInANativeWindowUnderTheHostsOwnLoop) {
    startHost();
    const QString report = reportPath();

    // The home page asks for the user with the stored session: sockets and timers run under the
    // host's loop.
    const auto userAsked = [this] {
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
    ASSERT_TRUE(stopHost());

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

// What an event handler of the app throws is caught by the application object the app made for
// itself, logged and reported as a crash, and the app goes on drawing: it never reaches the host's
// own loop, which knows nothing of Qt.
TEST_F(NativeViewContract, ErrorsOutOfTheAppsEventHandlersAreLoggedReportedAndTheAppGoesOn) {
    environment.insert(QStringLiteral("NATIVE_VIEW_HOST_EVENT_ERRORS"),
                       test_program::path(QStringLiteral("native_view_event_errors.so")));
    startHost();
    const auto reports = [this] { return service.requestsTo(QStringLiteral("/api/app/crash")); };
    ASSERT_TRUE(test::waitUntil([&] { return reports().size() >= 2 || host.state() == QProcess::NotRunning; },
                                60000));
    ASSERT_EQ(host.state(), QProcess::Running) << "the host's process ended at the errors";
    // The drawing after the resize that follows the errors.
    test::runFor(4000);
    ASSERT_TRUE(stopHost());

    const std::map<QString, QString> seen = readReport(reportPath());
    ASSERT_EQ(seen.count(QStringLiteral("eventErrorsPosted")), 1u);
    EXPECT_EQ(seen.at(QStringLiteral("eventErrorsPosted")), QStringLiteral("0"));
    EXPECT_EQ(seen.count(QStringLiteral("grownPainted")) ? seen.at(QStringLiteral("grownPainted"))
                                                         : QString(),
              QStringLiteral("1"));

    std::map<std::string, std::string> libraryByMessage;
    for (const LocalRequest &request : reports()) {
        const Json body = request.json();
        const Json context = body.value("context", Json::object());
        libraryByMessage[body.value("message", "")] = context.value("library", "");
    }
    EXPECT_EQ(libraryByMessage["boom in an event of the test"], "qt_widgets");
    EXPECT_EQ(libraryByMessage["boom in a timer of the test"], "platform_dispatcher");

    const QStringList lines = logLines();
    const auto logged = [&lines](const QString &entry) {
        return std::any_of(lines.begin(), lines.end(),
                           [&entry](const QString &line) { return line.endsWith(entry); });
    };
    EXPECT_TRUE(logged(QStringLiteral("ERROR  Qt error | boom in an event of the test")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(logged(QStringLiteral("ERROR  Uncaught | boom in a timer of the test")));
}

} // namespace
