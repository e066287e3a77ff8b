// The dashboard's map buttons, its view state across pulse frames, and the busy actions.
#include "core/common/app_error.h"
#include "core/common/await_timer.h"
#include "core/common/detached_task.h"
#include "features/home/widgets/dashboard_map_card.h"
#include "features/home/widgets/dashboard_view.h"
#include "features/home/widgets/map_button.h"
#include "features/home/widgets/quick_action_button.h"
#include "features/home/widgets/quick_actions_card.h"
#include "features/home/widgets/world_map_widget.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DashboardViewTest : public ::testing::Test {
protected:
    // The hook is set before the view exists, so failures from the view's own start are collected
    // too. The theme is fixed first because the buttons' colours are compared with the palette.
    void SetUp() override {
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
        detached::setUncaughtErrorHook(
            [this](const QString &message, const QString &) { uncaught << message; });
        view = std::make_unique<DashboardView>();
        // The view counts as shown, and so is laid out and can be clicked, without a window
        // appearing on the screen.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(988, 680);
        view->show();
        view->setModel(model());
    }
    // The view goes first, while the hook can still take what it reports. The hook is then cleared
    // because it captures this test object, which is about to end.
    void TearDown() override {
        view.reset();
        detached::setUncaughtErrorHook({});
    }

    // Each call builds a new model with the same values, so a test can hand the view an equal
    // model again or change one field of it.
    DashboardViewModel model() {
        Server server;
        // Upper case on purpose: the map is expected to get the code in lower case and the metrics
        // strip as it stands here.
        server.countryCode = QStringLiteral("DE");
        return {.status = VpnStatus::connected,
                .server = server,
                .userLatitude = 35.7,
                .userLongitude = 51.4,
                .serverLatitude = 50.1,
                .serverLongitude = 8.7,
                .refreshLocation = [this]() -> QCoro::Task<void> {
                    // The refresh counts its call, then waits on the test's own timer, so a test
                    // decides when it ends. Whether it fails is read after the wait. It touches
                    // only the test object, never the view, and can therefore finish after the
                    // view is gone.
                    ++refreshCalls;
                    co_await Await::timeout(*this->release);
                    if (failRefresh)
                        throw AppError(QStringLiteral("no location"));
                }};
    }

    MapButton *locate() const { return view->mapCard()->locateButton(); }
    MapButton *recentre() const { return view->mapCard()->recentreButton(); }
    MapButton *zoomIn() const { return view->mapCard()->zoomInButton(); }
    MapButton *zoomOut() const { return view->mapCard()->zoomOutButton(); }
    static void click(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(10, 10)); }
    // The timer fires from the event loop, not within this call, so a test has to run the loop
    // afterwards before it sees any result.
    void finishRefresh() {
        release->setSingleShot(true);
        release->start(0);
    }

    std::unique_ptr<QTimer> release = std::make_unique<QTimer>();
    std::unique_ptr<DashboardView> view;
    QStringList uncaught;
    int refreshCalls = 0;
    bool failRefresh = false;
};

// Each click multiplies or divides by 1.4 and the result is held between 0.6 and 4.0. The fifth
// click in would give 5.38 and stops at 4.0; the second click out would give 0.51 and stops at
// 0.6.
TEST_F(DashboardViewTest, ZoomButtonsStopAtTheLimits) {
    EXPECT_EQ(view->zoomMultiplier(), 1.0);
    const double steps[] = {1.4, 1.96, 2.744, 3.8416};
    for (double expected : steps) {
        ASSERT_TRUE(zoomIn()->tappable());
        click(zoomIn());
        // The steps are repeated floating-point products, hence the tolerance. The limits and the
        // reset are set values and are compared exactly.
        EXPECT_NEAR(view->zoomMultiplier(), expected, 1e-12);
    }
    // At 3.8416 less than a full step is left, yet the button still works: it goes dead at the
    // limit, not one step before it.
    EXPECT_TRUE(zoomIn()->tappable());
    click(zoomIn());
    EXPECT_EQ(view->zoomMultiplier(), 4.0);
    EXPECT_FALSE(zoomIn()->tappable());
    EXPECT_EQ(zoomIn()->iconColour(), AppPalette::current().mutedText);
    EXPECT_EQ(zoomIn()->cursor().shape(), Qt::ArrowCursor);
    click(zoomIn()); // disabled: nothing happens
    EXPECT_EQ(view->zoomMultiplier(), 4.0);
    // The map must have received the zoom, not just the view's own state.
    EXPECT_EQ(view->mapCard()->map()->inputs().zoomMultiplier, 4.0);

    click(recentre());
    EXPECT_EQ(view->zoomMultiplier(), 1.0);
    click(zoomOut());
    EXPECT_NEAR(view->zoomMultiplier(), 0.7142857142857143, 1e-12);
    EXPECT_TRUE(zoomOut()->tappable());
    click(zoomOut());
    EXPECT_EQ(view->zoomMultiplier(), 0.6);
    EXPECT_FALSE(zoomOut()->tappable());
    EXPECT_TRUE(zoomIn()->tappable());
    EXPECT_EQ(zoomIn()->toolTip(), QStringLiteral("Zoom in"));
    EXPECT_EQ(zoomOut()->toolTip(), QStringLiteral("Zoom out"));
}

// Recentring does two things, focus and zoom, and the second must not depend on the first having
// changed.
TEST_F(DashboardViewTest, RecentreFocusesOnTheUserAndResetsTheZoomEveryTime) {
    EXPECT_EQ(view->focus(), MapFocus::auto_);
    EXPECT_FALSE(recentre()->active());
    click(zoomIn());
    click(recentre());
    EXPECT_EQ(view->focus(), MapFocus::user);
    EXPECT_EQ(view->zoomMultiplier(), 1.0);
    EXPECT_TRUE(recentre()->active());
    EXPECT_EQ(view->mapCard()->map()->inputs().focus, MapFocus::user);
    // Already on the user: the zoom still goes back to 1.0.
    click(zoomIn());
    click(recentre());
    EXPECT_EQ(view->zoomMultiplier(), 1.0);
    EXPECT_EQ(recentre()->toolTip(), QStringLiteral("Recentre on your location"));
    EXPECT_EQ(locate()->toolTip(), recentre()->toolTip());
}

TEST_F(DashboardViewTest, LocateRunsOnceAtATimeAndThenFocusesOnTheUser) {
    click(zoomIn());
    click(locate());
    // Checked straight after the click, without running the loop: the flag is set before the
    // refresh first waits, so there is no moment in which a second click could start another.
    EXPECT_TRUE(view->locating());
    EXPECT_TRUE(locate()->active());
    EXPECT_FALSE(locate()->tappable());
    click(locate());
    EXPECT_EQ(refreshCalls, 1);
    finishRefresh();
    // Once the flag clears, focus and zoom must already be in place, since they are checked
    // without a further wait.
    ASSERT_TRUE(test::waitUntil([&] { return !view->locating(); }, 2000));
    EXPECT_EQ(refreshCalls, 1);
    EXPECT_EQ(view->focus(), MapFocus::user);
    EXPECT_EQ(view->zoomMultiplier(), 1.0);
    EXPECT_TRUE(locate()->tappable());
    EXPECT_FALSE(locate()->active());
    EXPECT_TRUE(uncaught.isEmpty());
}

// The refresh throws after its wait. The error has to reach the hook, and the flag has to be
// cleared on that path as well, or the button would stay dead.
TEST_F(DashboardViewTest, ALocateFailureReachesTheUncaughtHookAndClearsTheFlag) {
    failRefresh = true;
    click(zoomIn());
    click(locate());
    ASSERT_TRUE(view->locating());
    finishRefresh();
    ASSERT_TRUE(test::waitUntil([&] { return !uncaught.isEmpty(); }, 2000));
    EXPECT_EQ(uncaught, QStringList{QStringLiteral("no location")});
    // Checked as soon as the hook has been called, so the flag must be cleared before the error is
    // passed on.
    EXPECT_FALSE(view->locating());
    EXPECT_TRUE(locate()->tappable());
    // A failed refresh changes neither the focus nor the zoom.
    EXPECT_EQ(view->focus(), MapFocus::auto_);
    EXPECT_NEAR(view->zoomMultiplier(), 1.4, 1e-12);
}

TEST_F(DashboardViewTest, ADashboardClosedDuringALocateIsNotTouchedAfterwards) {
    click(locate());
    // The view ends while its refresh is suspended. The timer being waited on belongs to the test
    // object and lives on, so the refresh can still resume.
    view.reset();
    // The model's callback is still waiting: it ends now, with nothing left to update.
    finishRefresh();
    // Nothing visible marks the end of the refresh here, so the loop simply runs for a while to
    // let it resume and report any error.
    test::runFor(50);
    EXPECT_EQ(refreshCalls, 1);
    EXPECT_TRUE(uncaught.isEmpty());
}

TEST_F(DashboardViewTest, ZoomFocusAndCameraSurviveAHundredModelsAndPulseSteps) {
    WorldMapWidget *map = view->mapCard()->map();
    // The outline loads in the background. Waiting for it keeps its arrival out of the stretch
    // measured below.
    ASSERT_TRUE(test::waitUntil([&] { return map->loaded(); }, 5000));
    click(zoomIn());
    click(recentre());
    click(zoomIn());
    // Taken after the clicks, so whatever differs later comes from the models and pulse steps
    // alone.
    const MapCameraView target = map->cameraTarget();
    // The target alone would not show a camera restarted towards the same place; the count of
    // starts does.
    const int starts = map->cameraStarts();
    for (int frame = 1; frame <= 100; ++frame) {
        view->setModel(model());
        map->setPulse(frame / 100.0);
        ASSERT_EQ(map->pulse(), frame / 100.0);
    }
    // The recentre put the zoom back to 1.0 and the one click after it made 1.4.
    EXPECT_NEAR(view->zoomMultiplier(), 1.4, 1e-12);
    EXPECT_EQ(view->focus(), MapFocus::user);
    EXPECT_EQ(map->cameraTarget(), target);
    EXPECT_EQ(map->cameraStarts(), starts);
    EXPECT_TRUE(zoomIn()->tappable());
    EXPECT_TRUE(recentre()->active());
}

TEST_F(DashboardViewTest, AMapWithABrokenOutlineShowsTheOceanAndReportsTheFailure) {
    // The process id in the name keeps test runs at the same time from sharing the file.
    const QString broken = QDir::temp().filePath(
        QStringLiteral("zelmo-broken-%1.geo.json").arg(QCoreApplication::applicationPid()));
    {
        // The inner block closes the file, so its contents are written out before the map reads
        // it.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Well-formed JSON, but the first point has a text where a number belongs. The failure
        // thus lies in reading the coordinates, not in parsing the JSON.
        file.write(R"({"features":[{"geometry":{"type":"Polygon","coordinates":[[[0,"x"],[1,1],[2,2]]]}}]})");
    }
    WorldMapWidget map(nullptr, broken);
    ASSERT_TRUE(test::waitUntil([&] { return !uncaught.isEmpty(); }, 5000));
    EXPECT_FALSE(map.loaded());
    // Nothing of a failed outline is kept, not even a part of it.
    EXPECT_EQ(map.ringCount(), 0u);
    WorldMapWidget missing(nullptr, broken + QStringLiteral(".absent"));
    // Expects the second message, so the broken file must have reported just once and the view's
    // own map not at all.
    ASSERT_TRUE(test::waitUntil([&] { return uncaught.size() == 2; }, 5000));
    EXPECT_FALSE(missing.loaded());
    QFile::remove(broken);
}

TEST_F(DashboardViewTest, ABusyQuickActionIgnoresItsButton) {
    int taps[2] = {0, 0};
    DashboardViewModel m = model();
    // The two actions differ only in the last field: the first is busy, the second is not. Each
    // adds to its own counter.
    for (int i = 0; i < 2; ++i)
        m.quickActions.push_back({QStringLiteral("speedometer"), QStringLiteral("Action"),
                                  [&taps, i]() -> QCoro::Task<void> {
                                      ++taps[i];
                                      co_return;
                                  },
                                  i == 0});
    view->setModel(std::move(m));
    const auto &buttons = view->quickActionsCard()->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    click(buttons[0]);
    click(buttons[1]);
    // The busy one never ran its callback, while the click on its neighbour still went through.
    EXPECT_EQ(taps[0], 0);
    EXPECT_EQ(taps[1], 1);
    EXPECT_EQ(buttons[0]->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(buttons[1]->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(DashboardViewTest, WithoutAServerOrProfileTheChildrenGetNothing) {
    DashboardViewModel m = model();
    m.server.reset();
    view->setModel(std::move(m));
    // Without a server the code is absent, not an empty string.
    EXPECT_FALSE(view->mapCard()->map()->inputs().countryCode);
    EXPECT_FALSE(view->metricsStrip()->model().countryCode);
    m = model();
    // The new model is not yet handed over, so this still looks at the one without a server: its
    // status arrived although the code did not.
    EXPECT_EQ(view->mapCard()->map()->inputs().status, VpnStatus::connected);
    view->setModel(std::move(m));
    EXPECT_EQ(view->mapCard()->map()->inputs().countryCode, QStringLiteral("de"));
    EXPECT_EQ(view->metricsStrip()->model().countryCode, QStringLiteral("DE"));
}

} // namespace
