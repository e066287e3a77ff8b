// The home screen while its window cannot be seen (closed to the notification area, or minimised):
// nothing that only draws runs, what gathers data goes on, and the first frame after the window
// comes back shows everything as it is then.
#include "home_screen_fixture.h"

#include "app/app_startup.h"
#include "bridge/host_lifecycle_channel.h"
#include "bridge/window_manager_channel.h"

#include "features/home/widgets/dashboard_map_card.h"
#include "features/home/widgets/dashboard_view.h"
#include "features/home/widgets/pulse_steps.h"
#include "features/home/widgets/world_map_widget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPaintEvent>
#include <QTimerEvent>

namespace {

// What happens in the whole app while it cannot be seen: paint events to any of the window's
// widgets, ticks of the app's animation clock, and every timer of the process that fires at the
// pace of an animation (more than four times a second): whatever only draws, by whatever road it
// was started, shows up here when it forgets that nobody watches.
class AppActivity : public QObject {
public:
    AppActivity(ZelmoVpnApp *root) : _root(root), _ticks(root->animationClock().ticks()) {
        qApp->installEventFilter(this);
        _elapsed.start();
    }
    ~AppActivity() override { qApp->removeEventFilter(this); }

    // The classes of the widgets painted, in order.
    QStringList painted;

    quint64 animationTicks() const { return _root->animationClock().ticks() - _ticks; }
    // The receivers of timer events that came at an animation's pace, with how many they had.
    QStringList frameTimers() const {
        QStringList fast;
        const double seconds = std::max(1.0, double(_elapsed.elapsed()) / 1000);
        for (auto it = _timerEvents.cbegin(); it != _timerEvents.cend(); ++it)
            if (it.value() > 4 * seconds)
                fast.append(QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value()));
        return fast;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->window() == _root)
                painted.append(QString::fromLatin1(widget->metaObject()->className()));
        } else if (event->type() == QEvent::Timer) {
            const QString parent = watched->parent()
                                       ? QString::fromLatin1(watched->parent()->metaObject()->className())
                                       : QStringLiteral("-");
            ++_timerEvents[QStringLiteral("%1 of %2 #%3")
                               .arg(QString::fromLatin1(watched->metaObject()->className()), parent)
                               .arg(static_cast<QTimerEvent *>(event)->timerId())];
        }
        return false;
    }

private:
    ZelmoVpnApp *_root;
    quint64 _ticks;
    QElapsedTimer _elapsed;
    QHash<QString, int> _timerEvents;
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
        ASSERT_EQ(home->mapPulse().frameMs(), PulseSteps::periodMs(PulseSteps::Motion::spark));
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
        EXPECT_EQ(activity.painted, QStringList());
        EXPECT_EQ(activity.animationTicks(), 0u);
        EXPECT_EQ(activity.frameTimers(), QStringList());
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
    EXPECT_EQ(home->mapPulse().frameMs(), PulseSteps::periodMs(PulseSteps::Motion::rings))
        << "only the dots pulse now";
}

// The Windows host's road: it tells the app through the window-manager events channel that its
// window was hidden or shown again, and the app hides or shows its own root with it.
TEST_F(HomeUnseenTest, TheHostsHideAndShowStopEveryAnimationAndBringItBackCurrent) {
    startConnected();
    ASSERT_FALSE(HasFatalFailure());
    AppStartup::installHostEvents(&appTestMessenger(), root.get());
    const auto tell = [](bool seen) {
        std::optional<bridge::MethodOutcome> told;
        appTestMessenger().invokeMethod(
            bridge::kWindowManagerEventsChannel,
            bridge::MethodCall{bridge::kWindowVisibilityChangedMethod, bridge::ChannelValue(seen)},
            [&told](bridge::MethodOutcome outcome) { told = std::move(outcome); });
        return test::waitUntil([&] { return told.has_value(); }, 5000) && told->isSuccess();
    };
    ASSERT_TRUE(tell(false));
    EXPECT_FALSE(root->isVisible());
    whileUnseen();
    FirstFrame first(home, map);
    ASSERT_TRUE(tell(true));
    expectCurrent(first);
    for (const char *channel : {bridge::kHostLifecycleChannel, bridge::kWindowManagerEventsChannel})
        appTestMessenger().setMethodCallHandler(channel, nullptr);
}

// How many people use a VPN client: Connect, then the window closed at once. The tunnel comes up
// while nobody watches; the connect button's spinner, which only the dashboard's rebuild stops,
// costs nothing meanwhile, and the first frame after the window comes back says Protected.
TEST_F(HomeUnseenTest, AConnectThatEndsWhileUnseenLeavesNothingTurning) {
    const struct {
        const char *what;
        std::function<void(QWidget &)> away;
        std::function<void(QWidget &)> back;
    } roads[] = {
        {"closed to the notification area", [](QWidget &w) { w.hide(); }, [](QWidget &w) { w.show(); }},
        {"minimised", [](QWidget &w) { w.showMinimized(); }, [](QWidget &w) { w.showNormal(); }},
    };
    startApp();
    ASSERT_FALSE(HasFatalFailure());
    for (const auto &road : roads) {
        ConnectionCard *card = home->connectionCard();
        ASSERT_NE(card, nullptr);
        tap(card->connectButton());
        ASSERT_TRUE(test::waitUntil([&] { return card->buttonSpins(); }, 10000)) << road.what;
        road.away(*root);
        ASSERT_TRUE(test::waitUntil([&] { return home->vpn().status() == VpnStatus::connected; }, 20000))
            << road.what << ": " << home->vpn().errorMessage().value_or(QString()).toStdString();
        EXPECT_TRUE(card->buttonSpins()) << road.what << ": the card is left as it was";
        QCoreApplication::sendPostedEvents();
        {
            AppActivity activity(root.get());
            test::runFor(1200);
            EXPECT_EQ(activity.painted, QStringList()) << road.what;
            EXPECT_EQ(activity.animationTicks(), 0u) << road.what;
            EXPECT_EQ(activity.frameTimers(), QStringList()) << road.what;
        }

        struct CardAtFirstFrame : QObject {
            explicit CardAtFirstFrame(ConnectionCard *card) : card(card) { card->installEventFilter(this); }
            bool eventFilter(QObject *, QEvent *event) override {
                if (event->type() == QEvent::Paint && !seen) {
                    seen = true;
                    status = card->statusText();
                    spins = card->buttonSpins();
                }
                return false;
            }
            ConnectionCard *card;
            bool seen = false;
            QString status;
            bool spins = true;
        } first(card);
        road.back(*root);
        ASSERT_TRUE(test::waitUntil([&] { return first.seen; }, 5000)) << road.what;
        EXPECT_EQ(first.status, "Protected") << road.what;
        EXPECT_FALSE(first.spins) << road.what;

        tap(card->connectButton());
        ASSERT_TRUE(test::waitUntil([&] { return home->vpn().status() == VpnStatus::disconnected; }, 20000))
            << road.what;
    }
}

// The home page is made before it is shown, and its first frame is the whole dashboard as it is
// then: not an empty pane that fills in once the first load comes back.
TEST_F(HomeUnseenTest, TheHomePagesFirstFrameIsTheWholeDashboard) {
    struct FirstDashboardFrame : QObject {
        FirstDashboardFrame() { qApp->installEventFilter(this); }
        ~FirstDashboardFrame() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject *watched, QEvent *event) override {
            if (event->type() != QEvent::Paint || seen)
                return false;
            for (QObject *at = watched; at != nullptr; at = at->parent())
                if (auto *view = qobject_cast<DashboardView *>(at)) {
                    seen = true;
                    models = view->modelsSetForTesting();
                    HomeScreen *home = nullptr;
                    for (QWidget *w = view; w != nullptr && home == nullptr; w = w->parentWidget())
                        home = qobject_cast<HomeScreen *>(w);
                    card = home != nullptr && home->connectionCard() != nullptr;
                    button = card ? home->connectionCard()->buttonLabel() : QString();
                    break;
                }
            return false;
        }
        bool seen = false;
        int models = 0;
        bool card = false;
        QString button;
    } first;
    startApp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(first.seen);
    EXPECT_GE(first.models, 1) << "the dashboard had its state before it was first painted";
    EXPECT_TRUE(first.card);
    EXPECT_EQ(first.button, "Connect");
}

} // namespace
