// The home page's screens at a large provider's scale, in the real app library (offscreen), signed
// in as the local service's demo user with 10,000 servers (the subscription reaching 50 of them,
// so the start's latency sweep ends) and 5,000 more notifications of realistic lengths:
// - the locations drawer, from the click on its sidebar row until its list is painted
//   (goal: at most 100 ms);
// - one latency result of a sweep, from the latency controller's notification until the drawer's
//   rows in view are painted with it (goal: at most 1 ms);
// - the notifications inbox, from the click on its sidebar row until its list is painted, its
//   5,000 notifications fetched from the local service included (goal: at most 200 ms).
// Each figure is the median of its repetitions. The idle CPU and the whole program's memory at
// this scale are Home/ScaleIdleCpu and Home/ScaleMemory (the real program).
// Runs with its own application object: zelmo_home_bench --benchmark_filter=Scale.
#include "app/zelmo_vpn_app.h"
#include "core/storage/token_storage.h"
#include "core/widgets/virtual_list.h"
#include "features/home/home_screen.h"
#include "features/home/server_ping_controller.h"
#include "features/home/widgets/left_sidebar.h"
#include "features/home/widgets/locations_view.h"
#include "features/notifications/notifications_screen.h"
#include "home_bench_world.h"
#include "home_connect_bench.h"
#include "support/app/fake_host.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kServers = 10000;
constexpr int kEndpoints = 50;
constexpr int kNotifications = 5000;
constexpr double kDrawerGoalMs = 100;
constexpr double kSweepResultGoalMs = 1;
constexpr double kInboxGoalMs = 200;
constexpr int kLimitMs = 120000;

// Sidebar rows, in their order.
constexpr int kDashboardRow = 0;
constexpr int kLocationsRow = 1;
constexpr int kNotificationsRow = 5;

struct ScaleRig {
    ScaleRig() {
        world.installScaleFixtures(kServers, kEndpoints, kNotifications);
        ready = world.enginesInstalled;
        const BackendState::TokenPair tokens =
            world.local.backend().issueTokens(world.local.backend().demoAccount());
        test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));
        root = std::make_unique<ZelmoVpnApp>();
        root->resize(1200, 720);
        root->show();
        const auto step = [this](const char *what, const std::function<bool()> &done) {
            if (ready && !test::waitUntil(done, kLimitMs)) {
                std::fprintf(stderr, "  the app did not get there: %s\n", what);
                ready = false;
            }
        };
        step("home page", [this] { return root->loaded() && home() != nullptr; });
        step("server list", [this] { return home()->servers().size() == kServers; });
        step("latency sweep over", [this] { return !home()->pingController().checking(); });
        // The start's other loads (geolocation of the endpoints, flags) settle too.
        test::runFor(2000);
    }
    ~ScaleRig() {
        root.reset();
        QThreadPool::globalInstance()->waitForDone(10000);
    }
    HomeScreen *home() const { return root->findChild<HomeScreen *>(); }
    void tapRow(int row) const {
        QWidget *w = home()->sidebar()->rows()[row];
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }

    HomeBenchWorld world;
    FakeHost host;
    std::unique_ptr<ZelmoVpnApp> root;
    bool ready = false;
};

// Whether a widget has been painted since it was made.
class Painted : public QObject {
public:
    explicit Painted(QWidget *target) : _target(target) { target->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _target && event->type() == QEvent::Paint)
            painted = true;
        return false;
    }

private:
    QWidget *_target;
};

// Runs the event loop until the widget has been painted; false when it was not within the limit.
bool untilPainted(QWidget *target, const QElapsedTimer &clock, int limitMs = 10000) {
    Painted paint(target);
    while (!paint.painted && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return paint.painted;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void report(const char *what, double ms, double goal, benchmark::State &state, const char *counter) {
    std::printf("  %-58s %8.3f ms (goal <= %.0f ms: %s)\n", what, ms, goal, ms <= goal ? "met" : "MISSED");
    state.counters[counter] = ms;
}

void BM_HomeScaleScreens(benchmark::State &state) {
    // The connect benchmark's app, when it ran first, goes before this one comes up.
    releaseHomeConnectRig();
    for (auto _ : state) {
        ScaleRig rig;
        if (!rig.ready) {
            state.SkipWithError("the app did not reach its home page with the large server list");
            return;
        }
        HomeScreen *home = rig.home();
        std::vector<double> opens;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer clock;
            clock.start();
            rig.tapRow(kLocationsRow);
            LocationsView *drawer = home->locationsView();
            if (!drawer || !untilPainted(drawer->list()->viewport(), clock)) {
                state.SkipWithError("the drawer did not open");
                return;
            }
            opens.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (drawer->rowCount() != kServers) {
                state.SkipWithError("the drawer does not list every server");
                return;
            }
            test::runFor(300);
            rig.tapRow(kLocationsRow); // closes it
            test::runFor(300);
        }

        // One result of a sweep with the drawer open and scrolled into the list.
        rig.tapRow(kLocationsRow);
        test::runFor(500);
        LocationsView *drawer = home->locationsView();
        drawer->list()->setScrollOffset(ServerListItem::kHeight * 5000);
        test::runFor(300);
        std::vector<double> results;
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer clock;
            clock.start();
            emit home->pingController().changed();
            if (!untilPainted(drawer->list()->viewport(), clock)) {
                state.SkipWithError("the drawer did not repaint");
                return;
            }
            results.push_back(double(clock.nsecsElapsed()) / 1e6);
            QTest::qWait(5);
        }
        rig.tapRow(kLocationsRow);
        test::runFor(300);

        std::vector<double> inbox;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            rig.tapRow(kNotificationsRow);
            NotificationsScreen *screen = home->findChild<NotificationsScreen *>();
            if (!screen ||
                !test::waitUntil(
                    [&] { return screen->loadState() != NotificationsScreen::LoadState::loading; }, 10000) ||
                screen->loadState() != NotificationsScreen::LoadState::loaded ||
                !untilPainted(screen->list()->viewport(), clock)) {
                state.SkipWithError("the inbox did not open");
                return;
            }
            inbox.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (screen->list()->count() < kNotifications) {
                state.SkipWithError("the inbox does not list every notification");
                return;
            }
            rig.tapRow(kDashboardRow);
            test::runFor(300);
        }

        std::printf("\n  with %d servers and %d notifications:\n", kServers, kNotifications);
        report("locations drawer, click to painted list (median of 10)", median(opens), kDrawerGoalMs, state,
               "drawer_open_ms");
        report("one sweep result reaching the drawer (median of 200)", median(results), kSweepResultGoalMs,
               state, "sweep_result_ms");
        report("notifications inbox, click to painted list (median of 5)", median(inbox), kInboxGoalMs, state,
               "inbox_open_ms");
        std::printf("\n");
        state.counters["goal_met"] = median(opens) <= kDrawerGoalMs &&
                                             median(results) <= kSweepResultGoalMs &&
                                             median(inbox) <= kInboxGoalMs
                                         ? 1
                                         : 0;
    }
}
BENCHMARK(BM_HomeScaleScreens)->Name("Home/ScaleScreens")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
