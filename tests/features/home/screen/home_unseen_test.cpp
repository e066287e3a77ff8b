// The home screen while its window cannot be seen (closed to the notification area, or minimised):
// nothing that only draws runs, what gathers data goes on, and the first frame after the window
// comes back shows everything as it is then.
#include "home_screen_fixture.h"

#include "features/home/widgets/dashboard_map_card.h"
#include "features/home/widgets/dashboard_view.h"
#include "features/home/widgets/world_map_widget.h"

#include <QPaintEvent>

namespace {

// What happens in the whole app while it cannot be seen: paint events to any of the window's
// widgets, and ticks of Qt's animation driver, which runs only while an animation does.
class AppActivity : public QObject {
public:
    explicit AppActivity(QWidget *window) : _window(window) { qApp->installEventFilter(this); }
    ~AppActivity() override { qApp->removeEventFilter(this); }

    int paints = 0;
    int animationTicks = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->window() == _window)
                ++paints;
        } else if (event->type() == QEvent::Timer &&
                   qstrcmp(watched->metaObject()->className(), "QDefaultAnimationDriver") == 0) {
            ++animationTicks;
        }
        return false;
    }

private:
    QWidget *_window;
};

// What the dashboard shows at the map's first frame after the window comes back.
struct FirstFrame : QObject {
    FirstFrame(HomeScreen *home, WorldMapWidget *map) : _home(home) { map->installEventFilter(this); }

    bool seen = false;
    double download = -1;
    QString clock;
    QString clockNow;
    VpnStatus status = VpnStatus::disconnected;
    bool cameraMoving = true;
    bool pulseRunning = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || seen)
            return false;
        seen = true;
        const DashboardViewModel &model = _home->dashboard()->model();
        download = model.stats.download;
        clock = model.connectionTime;
        clockNow = _home->connectionClock();
        status = model.status;
        cameraMoving = static_cast<WorldMapWidget *>(watched)->cameraMoving();
        pulseRunning = _home->mapPulse().running();
        return false;
    }

private:
    HomeScreen *_home;
};

class HomeUnseenTest : public HomeScreenTest {
protected:
    // The home page, connected as far as the tunnel's streams tell (the tunnel's own tests cover
    // the engines), with the map loaded and its camera at rest.
    void startConnected() {
        startApp();
        ASSERT_FALSE(HasFatalFailure());
        view = home->dashboard();
        ASSERT_NE(view, nullptr);
        map = view->mapCard()->map();
        ASSERT_TRUE(
            test::waitUntil([&] { return map->loaded() && map->inputs().userLatitude.has_value(); }, 10000));
        emit home->vpn().service().statusStream(VpnStatus::connected);
        ASSERT_TRUE(test::waitUntil(
            [&] { return view->model().status == VpnStatus::connected && !map->cameraMoving(); }, 10000));
        ASSERT_TRUE(home->mapPulse().running());
        ASSERT_EQ(home->mapPulse().frameMs(), WorldMapWidget::kSparkFrameMs);
    }

    // While the window cannot be seen: a traffic sample and a drop of the tunnel arrive, time
    // passes; nothing is painted, rebuilt or animated, and the data is taken all the same.
    void whileUnseen() {
        EXPECT_FALSE(home->mapPulse().running());
        EXPECT_FALSE(map->seen());
        // A repaint asked for by the last frame before the window went is still on its way (a
        // minimised window takes it): it is not one of the unseen window's.
        QCoreApplication::sendPostedEvents();
        const int models = view->modelsSetForTesting();
        const double pulse = home->pulse();
        AppActivity activity(root.get());
        emit home->vpn().service().statsStream(VpnStats{.upload = 1'000, .download = 250'000});
        test::runFor(1200);
        EXPECT_EQ(activity.paints, 0);
        EXPECT_EQ(activity.animationTicks, 0);
        EXPECT_EQ(view->modelsSetForTesting(), models) << "the dashboard is not rebuilt";
        EXPECT_EQ(home->pulse(), pulse) << "the pulse holds still";
        EXPECT_EQ(home->downloadHistory().last(), 250'000) << "the sample is taken";
    }

    void expectCurrent(const FirstFrame &first) {
        ASSERT_TRUE(test::waitUntil([&] { return first.seen; }, 5000));
        EXPECT_EQ(first.download, 250'000) << "the latest sample";
        EXPECT_EQ(first.clock, first.clockNow) << "the clock as it is";
        EXPECT_NE(first.clock, QStringLiteral("00:00:00")) << "the clock went on meanwhile";
        EXPECT_FALSE(first.cameraMoving) << "the camera where it belongs";
        EXPECT_TRUE(first.pulseRunning);
    }

    DashboardView *view = nullptr;
    WorldMapWidget *map = nullptr;
};

TEST_F(HomeUnseenTest, ClosedToTheNotificationAreaNothingDrawsAndItComesBackCurrent) {
    startConnected();
    ASSERT_FALSE(HasFatalFailure());
    root->hide();
    whileUnseen();
    FirstFrame first(home, map);
    root->show();
    expectCurrent(first);
}

TEST_F(HomeUnseenTest, MinimisedNothingDrawsAndItComesBackCurrent) {
    startConnected();
    ASSERT_FALSE(HasFatalFailure());
    root->showMinimized();
    ASSERT_TRUE(root->isMinimized());
    whileUnseen();
    FirstFrame first(home, map);
    root->showNormal();
    expectCurrent(first);
}

// The tunnel drops while the window is hidden: the first frame after it comes back shows the map
// framing the user again, at once, not a glide from the server it no longer goes to.
TEST_F(HomeUnseenTest, ATargetThatMovedMeanwhileIsTakenAtOnce) {
    startConnected();
    ASSERT_FALSE(HasFatalFailure());
    const MapCameraView connected = map->cameraTarget();
    root->hide();
    emit home->vpn().service().statusStream(VpnStatus::disconnected);
    test::runFor(200);
    EXPECT_EQ(view->model().status, VpnStatus::connected) << "not rebuilt while hidden";
    FirstFrame first(home, map);
    root->show();
    ASSERT_TRUE(test::waitUntil([&] { return first.seen; }, 5000));
    EXPECT_EQ(first.status, VpnStatus::disconnected);
    EXPECT_FALSE(first.cameraMoving);
    EXPECT_NE(map->cameraTarget(), connected);
    EXPECT_EQ(map->displayedCamera(), map->cameraTarget());
    EXPECT_EQ(home->mapPulse().frameMs(), WorldMapWidget::kDotFrameMs) << "only the dots pulse now";
}

} // namespace
