// The real ZelmoVPN on a virtual display with a tray host, with the host's test app in its
// window. The tray is driven through the development control socket (a tray host under Xvfb
// cannot be clicked reliably); everything else is the real program.
#include "host_process.h"
#include "virtual_display.h"

#include "support/leftover_engine.h"
#include "support/test_program.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRect>
#include <QTemporaryDir>

namespace {

// TEMP is read from this process, and the host inherits it through the copied environment, so a
// process-id file written here lies where the host looks.
QString engineFolder() {
    return QDir(qEnvironmentVariable("TEMP")).filePath("zelmovpn");
}

// Members are built before SetUp runs and go after the test body's locals, so the display outlives
// a host that a test holds. They are initialised in the order they are declared: report asks
// folder for its path and has to stay below it.
class HostWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can take the display
    // and the layout as working.
    void SetUp() override {
        ASSERT_TRUE(display.ready()) << display.problem().toStdString();
        ASSERT_TRUE(layout.valid());
        QDir().mkpath(engineFolder());
        // These two replace whatever the machine has set. Without them the window could open on
        // the developer's own desktop or on no X server at all, and xwininfo would not find it.
        environment.insert("DISPLAY", display.name());
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("ZELMO_TEST_APP_REPORT", report);
    }

    // EXPECT and not ASSERT, because ASSERT returns from the function without a value and this one
    // has to return the host. Each call starts one more process with the same executable and
    // environment.
    std::unique_ptr<HostProcess> start() {
        auto host = std::make_unique<HostProcess>(layout.executable(), environment);
        EXPECT_TRUE(host->started());
        return host;
    }

    // What the test app wrote about its calls to the host's channels.
    QByteArray reportText() const {
        // No report yet reads as empty text, so a wait on its contents just asks again until the
        // app has written it.
        QFile file(report);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A stand-in engine configured outside the engine folder: only a process-id file names it.
    std::unique_ptr<RunningProgram> startEngine() { return leftover_engine::start(folder.path()); }

    VirtualDisplay display;
    HostLayout layout{"host_test_app.so"};
    QTemporaryDir folder;
    QString report = folder.filePath("app-report.txt");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(HostWindowTest, TheWindowShowsAtItsPlaceWithTheAppInItAndTheTrayIcon) {
    auto host = start();
    ASSERT_TRUE(host->waitUntilVisible(true)) << host->standardError().toStdString();
    const QJsonObject state = host->state();
    EXPECT_EQ(state.value("title").toString(), "Zelmo VPN");
    EXPECT_TRUE(state.value("frameless").toBool());
    // A window centred on the 1600x1000 screen would stand at 200,140, so 80,40 cannot come from
    // centring.
    EXPECT_EQ(state.value("x").toInt(), 80);
    EXPECT_EQ(state.value("y").toInt(), 40);
    EXPECT_EQ(state.value("width").toInt(), 1200);
    EXPECT_EQ(state.value("height").toInt(), 720);

    // The X server's own view of the window.
    const QByteArray info = display.run("xwininfo", {"-name", "Zelmo VPN"});
    // The text has to match xwininfo's output to the byte, including the two spaces after the
    // colon. The position counts from the screen's corner, like the host's own x and y.
    EXPECT_TRUE(info.contains("Absolute upper-left X:  80")) << info.toStdString();
    EXPECT_TRUE(info.contains("Absolute upper-left Y:  40")) << info.toStdString();
    EXPECT_TRUE(info.contains("Width: 1200")) << info.toStdString();
    EXPECT_TRUE(info.contains("Height: 720")) << info.toStdString();
    // IsViewable means that the window and its ancestors are mapped, which the host's own flag
    // cannot prove.
    EXPECT_TRUE(info.contains("Map State: IsViewable")) << info.toStdString();

    // The tray can come up later than the window, so this polls, and the values below are read
    // from a new state taken afterwards.
    ASSERT_TRUE(test::waitUntil([&] { return host->state().value("trayAvailable").toBool(); }));
    const QJsonObject tray = host->state();
    EXPECT_TRUE(tray.value("trayAdded").toBool());
    EXPECT_EQ(tray.value("trayToolTip").toString(), "Zelmo VPN");
    // Whole arrays are compared, so a moved or added entry fails too. The outer parentheses keep
    // the macro from splitting its arguments at the commas inside the braces.
    EXPECT_EQ(tray.value("trayMenu").toArray(), (QJsonArray{"Open Zelmo VPN", "-", "Quit"}));

    // The app reached the host's channels from inside the window.
    ASSERT_TRUE(test::waitUntil([&] { return reportText().contains("dpapiUnprotect"); }))
        << reportText().toStdString();
    // One snapshot, taken as soon as dpapiUnprotect shows up: the checks below count on the other
    // calls being in the report by then.
    const QByteArray calls = reportText();
    EXPECT_TRUE(calls.contains("zelmo/window_manager getPosition success {x:80,y:40}"))
        << calls.toStdString();
    EXPECT_TRUE(calls.contains("zelmo/window_manager getSize success {height:720,width:1200}"))
        << calls.toStdString();
    EXPECT_TRUE(calls.contains("zelmo/window_manager isMinimized success false")) << calls.toStdString();
    // Only the start of the answer is compared, since the test does not place the pointer.
    EXPECT_TRUE(calls.contains("zelmo/screen getCursorScreenPoint success {x:")) << calls.toStdString();
    EXPECT_TRUE(calls.contains("zelmo/windows dpapiUnprotect success \"host test secret\""))
        << calls.toStdString();
}

TEST_F(HostWindowTest, TheControlSocketTellsWhereANamedWidgetIsOnTheScreen) {
    auto host = start();
    ASSERT_TRUE(host->waitUntilVisible(true)) << host->standardError().toStdString();
    // An answer that is not JSON gives an empty object, so found reads as false and the test fails
    // at the next check.
    const QJsonObject label = QJsonDocument::fromJson(host->command("widget host-test-label")).object();
    EXPECT_TRUE(label.value("found").toBool());
    EXPECT_TRUE(label.value("visible").toBool());
    EXPECT_EQ(label.value("name").toString(), "Greeting");
    EXPECT_EQ(label.value("description").toString(), "The test app's page");
    // The label fills most of the test app's page, in screen coordinates: inside the window at
    // (80, 40), not at the window's own origin.
    const QRect place(label.value("x").toInt(), label.value("y").toInt(), label.value("width").toInt(),
                      label.value("height").toInt());
    // The window covers x 80 to 1279 and y 40 to 759. A label reported at 0,0 falls outside, and
    // so does an answer without numbers, because they read as 0 and QRect never contains a null
    // rectangle.
    EXPECT_TRUE(QRect(80, 40, 1200, 720).contains(place)) << place.x() << "," << place.y();
    EXPECT_GT(place.width(), 600);
    EXPECT_GT(place.height(), 300);

    // The whole object is compared: an unknown name must bring no position or other field along.
    EXPECT_EQ(QJsonDocument::fromJson(host->command("widget no-such-widget")).object(),
              (QJsonObject{{"found", false}}));
    ASSERT_EQ(host->command("trayQuit"), "ok");
    EXPECT_TRUE(host->waitForExit(20000));
}

TEST_F(HostWindowTest, ClosingHidesToTheTrayAndTheTrayBringsTheWindowBack) {
    auto host = start();
    ASSERT_TRUE(host->waitUntilVisible(true));
    ASSERT_TRUE(test::waitUntil([&] { return host->state().value("trayAvailable").toBool(); }));
    // Read before the first close, so the true inside the loop is known to come from closing.
    EXPECT_FALSE(host->state().value("balloonShown").toBool());

    // Each round needs a visible window to close, which the round before leaves behind. The tray
    // commands are three separate ways to the same result.
    for (const QByteArray &open :
         {QByteArray("trayOpen"), QByteArray("trayClick"), QByteArray("trayDoubleClick")}) {
        ASSERT_EQ(host->command("close"), "ok");
        ASSERT_TRUE(host->waitUntilVisible(false)) << open.toStdString();
        // By default a Qt application ends when its last window closes, so a hidden window with a
        // living process has to be checked.
        EXPECT_TRUE(host->isRunning());
        EXPECT_TRUE(host->state().value("balloonShown").toBool());
        ASSERT_EQ(host->command(open), "ok");
        EXPECT_TRUE(host->waitUntilVisible(true)) << open.toStdString();
    }
}

TEST_F(HostWindowTest, QuitEndsWithZeroAndEndsOnlyLeftoverEngines) {
    auto host = start();
    ASSERT_TRUE(host->waitUntilVisible(true));

    // Started only once the window shows: the host also cleans up at its start and would end this
    // engine too early for the test.
    auto engine = startEngine();
    QProcess bystander;
    bystander.start("sleep", {"60"});
    ASSERT_TRUE(bystander.waitForStarted());
    QTemporaryDir victim;
    leftover_engine::writeFile(victim.filePath("keep"), "x");
    leftover_engine::writeFile(QDir(engineFolder()).filePath("xray.pid"),
                               QByteArray::number(engine->processId()));
    // This file names a living process that is not an engine, as happens when the system gives an
    // old process id to another program.
    leftover_engine::writeFile(QDir(engineFolder()).filePath("singbox.pid"),
                               QByteArray::number(bystander.processId()));
    // This one begins with a number but is not one. If its text ever reached a shell, the victim
    // folder and its keep file would be gone.
    leftover_engine::writeFile(QDir(engineFolder()).filePath("ping.pid"),
                               "12; rm -rf " + victim.path().toUtf8());

    ASSERT_EQ(host->command("trayQuit"), "ok");
    ASSERT_TRUE(host->waitForExit(15000));
    EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host->exitCode(), 0);

    // The count shows the order: all three files are still there when the app is told, and a
    // cleanup that ran first would leave fewer. The line end keeps 3 from matching 30.
    EXPECT_TRUE(reportText().contains("zelmo/host_lifecycle ending pidFiles=3\n"))
        << "the app hears of the end once, before the engines go:\n"
        << reportText().toStdString();
    EXPECT_EQ(reportText().count("zelmo/host_lifecycle"), 1);
    EXPECT_TRUE(engine->waitForExit(5000)) << "the leftover engine is ended";
    EXPECT_EQ(bystander.state(), QProcess::Running) << "a process that is not an engine stays";
    EXPECT_TRUE(QFileInfo::exists(victim.filePath("keep")));
    // The files go even where their content led to no engine.
    for (const char *name : {"xray.pid", "singbox.pid", "ping.pid"})
        EXPECT_FALSE(QFileInfo::exists(QDir(engineFolder()).filePath(name))) << name;
    bystander.kill();
    bystander.waitForFinished();
}

TEST_F(HostWindowTest, LeftoversAreCleanedUpBeforeTheAppStarts) {
    auto engine = startEngine();
    leftover_engine::writeFile(QDir(engineFolder()).filePath("ping.pid"),
                               QByteArray::number(engine->processId()));
    auto host = start();
    ASSERT_TRUE(host->waitUntilVisible(true));
    // The limit is next to nothing, so an engine that was still on its way out would fail here.
    EXPECT_TRUE(engine->waitForExit(1)) << "ended before the window showed";
    EXPECT_FALSE(QFileInfo::exists(QDir(engineFolder()).filePath("ping.pid")));
}

TEST_F(HostWindowTest, ASecondStartWakesTheHiddenFirstWindowAndEndsWithZero) {
    auto first = start();
    ASSERT_TRUE(first->waitUntilVisible(true));
    ASSERT_EQ(first->command("close"), "ok");
    ASSERT_TRUE(first->waitUntilVisible(false));

    // The same executable and environment lead this start to the first one's lock and socket.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(layout.executable(), {});
    ASSERT_TRUE(second.waitForStarted());
    EXPECT_TRUE(first->waitUntilVisible(true)) << "the first window comes back";
    // It waits for the first instance to end (in case it is a restart) before it gives up.
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(first->isRunning());
}

TEST_F(HostWindowTest, AStartWhileTheFirstIsEndingCarriesOnAsTheFirst) {
    // This test plays the first instance on its way out: it holds the lock and listens.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Both names have to be the ones the host uses. The lock is taken before the host starts, or
    // the host would become the first instance at once; tryLock(0) does not wait if another
    // process holds it.
    QLockFile lock(QDir(runtime).filePath("ZelmoVPN.SingleInstance.lock"));
    ASSERT_TRUE(lock.tryLock(0));
    QLocalServer server;
    ASSERT_TRUE(server.listen(QDir(runtime).filePath("ZelmoVPN.SingleInstance")));
    QByteArray received;
    // The handlers run from this thread's event loop while waitUntil waits. The text is collected
    // because it may arrive in pieces, and socket is captured by value since the variable is gone
    // when readyRead comes.
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QLocalSocket::readyRead, [&received, socket] {
            received += socket->readAll();
            socket->disconnectFromServer();
        });
    });

    auto host = start();
    ASSERT_TRUE(test::waitUntil([&] { return received.contains("activate"); })) << "woken first";
    EXPECT_TRUE(host->isRunning()) << "still waiting for the lock";
    // The server closes before the lock is released. The other way round, the host could take the
    // lock while the socket path is still in use.
    server.close();
    lock.unlock();
    EXPECT_TRUE(host->waitUntilVisible(true)) << "it became the first instance";
    ASSERT_EQ(host->command("trayQuit"), "ok");
    ASSERT_TRUE(host->waitForExit(15000));
    EXPECT_EQ(host->exitCode(), 0);
}

TEST_F(HostWindowTest, TheIconComesBackWhenTheTrayHostRestarts) {
    auto host = start();
    ASSERT_TRUE(host->waitUntilVisible(true));
    ASSERT_TRUE(test::waitUntil([&] { return host->state().value("trayAvailable").toBool(); }));
    // trayer reparents each icon into its panel window.
    const auto iconInTray = [&] {
        // The X server's view: the icon counts only as a window below the panel, whatever the host
        // says about itself.
        return display.run("xwininfo", {"-name", "panel", "-tree"}).contains("ZelmoVPN");
    };
    ASSERT_TRUE(test::waitUntil(iconInTray));
    display.stopTray();
    // The host has to notice the loss before a new tray starts, or the test could pass without the
    // icon ever having been away.
    ASSERT_TRUE(test::waitUntil([&] { return !host->state().value("trayAvailable").toBool(); }));
    ASSERT_TRUE(display.startTray());
    EXPECT_TRUE(test::waitUntil(iconInTray, 15000));
    EXPECT_TRUE(host->isRunning());
}

} // namespace
