/*
 * Runs the application's start-up against a fake host and checks what the host is asked to do,
 * what is logged and which page opens. The usual path is to prepare the host, the stored
 * preferences or a marker file, call start(), and then wait, because the first frame and the first
 * page arrive later through the event loop. The fixture clears the log before it installs the
 * error hooks, so the lines a test reads come from its own run. Two tests leave start() out and
 * rely on those hooks alone.
 */
#include "app/app_startup.h"
#include "app/zelmo_vpn_app.h"
#include "app_shell_fixture.h"
#include "bridge/plugin_channels.h"
#include "bridge/view_channel.h"
#include "bridge/window_manager_channel.h"
#include "core/common/await_timer.h"
#include "core/common/detached_task.h"
#include "support/stand_in_commands.h"
#include "support/wait_until.h"
#include "ui/widgets/app_navigator.h"

#include <QTimer>

using bridge::ValueMap;

namespace {

// The host is a member, so it exists before SetUp runs and outlives the root view, which TearDown
// deletes explicitly.
class Startup : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        daily_log::clear();
        AppStartup::installErrorHooks(&appTestMessenger());
    }
    void TearDown() override {
        // The view goes first, while the host and the base fixture it ran on are still there.
        // Tests that never call start() leave a null pointer, which delete accepts.
        delete root;
        // Start-up switches this process-wide flag on, so it is put back here to keep one test
        // from changing the next.
        setWindowChromeActive(false);
        AppShellTest::TearDown();
    }

    // Overwrites root without deleting the old view, so a test that starts twice must delete the
    // first one itself.
    ZelmoVpnApp *start() {
        root = test::waitFor(AppStartup::run(host.view()));
        return root;
    }
    // Loading is a separate, later step than start(). A timeout records a failure but does not
    // stop the test, so the result may still be null and callers that dereference it assert first.
    QWidget *firstPage() {
        EXPECT_TRUE(test::waitUntil([&] { return root && root->loaded(); }, 10000));
        return root ? root->navigator()->top() : nullptr;
    }
    QPointF movedTo() const {
        for (const bridge::MethodCall &c : host.callsOn(bridge::kWindowManagerChannel)) {
            if (c.method == bridge::kWindowSetPositionMethod)
                return {c.argument.asMap().at("x").asReal(), c.argument.asMap().at("y").asReal()};
        }
        ADD_FAILURE() << "the window was never moved";
        return {};
    }

    FakeHost host;
    ZelmoVpnApp *root = nullptr;
};

} // namespace

TEST_F(Startup, WindowOptionsInOrderThenTheRootViewAndItsFirstFrame) {
    // With all three states set, each query must be followed by the call that undoes it, such as
    // isMaximized by unmaximize.
    host.fullScreen = true;
    host.maximized = true;
    host.minimized = true;
    start();
    ASSERT_TRUE(test::waitUntil([&] { return host.firstFrames() == 1; }, 5000));
    // The first frame does not mark the end of the window steps. "focus" is the last one expected,
    // so waiting for it makes the list complete before it is compared as a whole.
    ASSERT_TRUE(test::waitUntil(
        [&] { return host.methodsOn(bridge::kWindowManagerChannel).back() == "focus"; }, 5000));
    const std::vector<std::string> expected{
        "ensureInitialized", "waitUntilReadyToShow", "isFullScreen",   "setFullScreen",  "isMaximized",
        "unmaximize",        "isMinimized",          "restore",        "setSize",        "getSize",
        "setPosition",       "setMinimumSize",       "setMaximumSize", "setSkipTaskbar", "setTitle",
        "setResizable",      "setMaximizable",       "show",           "focus"};
    EXPECT_EQ(host.methodsOn(bridge::kWindowManagerChannel), expected);
    // The indexes below follow the expected list, counted from zero: 3 is setFullScreen, 8
    // setSize, 11 setMinimumSize, 13 setSkipTaskbar, 14 setTitle and 15 setResizable. A step added
    // to the sequence shifts them.
    const auto calls = host.callsOn(bridge::kWindowManagerChannel);
    EXPECT_EQ(calls[3].argument, bridge::ChannelValue(false));
    EXPECT_EQ(calls[8].argument, (bridge::ChannelValue(ValueMap{{"width", 1200.0}, {"height", 720.0}})));
    EXPECT_EQ(calls[11].argument.asMap().at("width"), bridge::ChannelValue(1200.0));
    EXPECT_TRUE(calls[11].argument.asMap().contains("devicePixelRatio"));
    EXPECT_EQ(calls[13].argument, bridge::ChannelValue(false));
    EXPECT_EQ(calls[14].argument, bridge::ChannelValue("Zelmo VPN"));
    EXPECT_EQ(calls[15].argument, bridge::ChannelValue(false));
    EXPECT_TRUE(windowChromeActive());
    EXPECT_EQ(host.methodsOn(bridge::kNotificationsChannel), std::vector<std::string>{"initialize"});
    EXPECT_EQ(daily_log::lines().size(), 1);
    EXPECT_EQ(daily_log::count("INFO", "Zelmo VPN starting"), 1);
}

// The expected corner is the centre of the work area less half the 1200 × 720 window. On the
// second display that gives x = 1920 + 1280 - 600 = 2600 and y = 700 - 360 = 340. A pointer
// outside every display selects the first one, and without a work area the full display size
// counts.
TEST_F(Startup, WindowIsCentredInTheWorkAreaOfTheDisplayUnderThePointer) {
    struct Case {
        const char *name;
        bridge::ValueList displays;
        bridge::ChannelValue pointer;
        QPointF expected;
    };
    const std::vector<Case> cases{
        {"pointer on the second display",
         {FakeHost::display(0, 0, 1920, 1080), FakeHost::display(1920, 0, 2560, 1440)},
         ValueMap{{"x", 2500.0}, {"y", 300.0}},
         {1920 + 2560 / 2.0 - 600, (1440 - 40) / 2.0 - 360}},
        {"pointer outside every display",
         {FakeHost::display(0, 0, 1920, 1080), FakeHost::display(1920, 0, 2560, 1440)},
         ValueMap{{"x", -50.0}, {"y", 5000.0}},
         {1920 / 2.0 - 600, (1080 - 40) / 2.0 - 360}},
        {"no work area reported",
         {FakeHost::display(0, 0, 1600, 900, false)},
         ValueMap{{"x", 10.0}, {"y", 10.0}},
         {800 - 600, 450 - 360}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own host, so the calls read below cannot come from an earlier case.
        FakeHost fresh;
        fresh.displays = c.displays;
        fresh.cursor = c.pointer;
        test::waitFor(AppStartup::_initWindowChrome(1.0));
        bool found = false;
        for (const bridge::MethodCall &call : fresh.callsOn(bridge::kWindowManagerChannel)) {
            if (call.method == bridge::kWindowSetPositionMethod) {
                EXPECT_DOUBLE_EQ(call.argument.asMap().at("x").asReal(), c.expected.x());
                EXPECT_DOUBLE_EQ(call.argument.asMap().at("y").asReal(), c.expected.y());
                found = true;
            }
        }
        // Without this, a run that never moved the window would pass, since the loop would check
        // nothing.
        EXPECT_TRUE(found);
    }
}

TEST_F(Startup, AFailingWindowStepIsReportedAndTheRootViewStillRuns) {
    // The refusal hits the second window call, so most of the window sequence is still ahead when
    // it fails.
    host.failingWindowMethods = {"waitUntilReadyToShow"};
    host.offerNotifications = false;
    start();
    ASSERT_TRUE(test::waitUntil([&] { return host.firstFrames() == 1; }, 5000));
    EXPECT_NE(firstPage(), nullptr);
    EXPECT_TRUE(daily_log::waitFor("ERROR",
                                   "Start-up step failed: window options | The window cannot be managed "
                                   "(waitUntilReadyToShow: The window refused)"));
    EXPECT_EQ(daily_log::count("INFO", "Zelmo VPN starting"), 1);
}

TEST_F(Startup, ARunThatLeftTheKillSwitchEngagedIsRecoveredFirst) {
    QDir().mkpath(dataFolder());
    QFile marker(dataFolder() + QStringLiteral("/killswitch.active"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(R"({"version":3,"profiles":[]})");
    marker.close();
    StandInCommands commands;
    commands.add(StandInRule::forProgram(QStringLiteral("powershell.exe")));
    start();
    firstPage();
    const QStringList lines = daily_log::lines();
    QStringList messages;
    // Keeps everything after the first closing bracket, so "[x] INFO  y" becomes "INFO  y". The
    // prefix differs from run to run and could not be compared.
    for (const QString &line : lines)
        messages.append(line.section(QLatin1Char(']'), 1).trimmed());
    // Comparing the whole list also proves the order and that nothing else was logged.
    EXPECT_EQ(messages, (QStringList{"INFO  Zelmo VPN starting",
                                     "WARN  Recovered stuck kill switch from previous session",
                                     "WARN  Restored internet after stuck kill switch"}));
    EXPECT_FALSE(QFile::exists(marker.fileName()));
}

TEST_F(Startup, ErrorsInCallbacksAndDetachedTasksAreLoggedAndTheAppGoesOn) {
    QTimer::singleShot(0, [] { throw AppError(QStringLiteral("boom in a timer")); });
    // The throw comes after a suspension, so it surfaces from the event loop and not from the call
    // that started the task. The lambda captures nothing, which lets the coroutine outlive the
    // temporary closure.
    detached::start([]() -> QCoro::Task<void> {
        QTimer timer;
        timer.start(1);
        co_await Await::timeout(timer);
        throw AppError(QStringLiteral("boom in a task"));
    }());
    EXPECT_TRUE(daily_log::waitFor("ERROR", "Uncaught | boom in a timer"));
    EXPECT_TRUE(daily_log::waitFor("ERROR", "Uncaught | boom in a task"));
    // The event loop still runs.
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(test::waitUntil([&] { return ran; }, 2000));
}

TEST_F(Startup, AnErrorInAWidgetEventIsAFrameworkError) {
    class Throwing : public QWidget {
    protected:
        void resizeEvent(QResizeEvent *) override { throw AppError(QStringLiteral("layout failed")); }
    };
    Throwing widget;
    // A hidden widget gets its resize event when it is shown; the second resize reaches a widget
    // already visible.
    widget.resize(10, 10);
    widget.show();
    widget.resize(20, 20);
    EXPECT_TRUE(daily_log::waitFor("ERROR", "Qt error | layout failed"));
}

TEST_F(Startup, FirstPageFollowsTheStoredSession) {
    start();
    QWidget *page = firstPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "login-screen");
    delete root;
    // Cleared so that TearDown would not delete the old view again if the second start failed.
    root = nullptr;

    test::waitFor(TokenStorage::saveTokens(QStringLiteral("access"), QStringLiteral("refresh")));
    start();
    page = firstPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), "home");
    test::waitFor(TokenStorage::clear());
}

TEST_F(Startup, PersianLoadsItsFontAndScaleWithALeftToRightRoot) {
    writePreferences(R"({"locale":"fa","theme":"light"})");
    start();
    firstPage();
    EXPECT_EQ(AppFonts::active(), AppFonts::vazirmatn);
    EXPECT_EQ(root->font().family(), AppFonts::vazirmatn);
    // 14.98 is rounded to a whole pixel size.
    EXPECT_EQ(root->font().pixelSize(), 15); // 14 × 1.07
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(AppColors::isDark());
}
