// The home page's screens at a large provider's scale, in the real app library (offscreen), signed
// in as the local service's demo user with 10,000 servers (the subscription reaching 50 of them,
// so the start's latency sweep ends) and 5,000 more notifications of realistic lengths:
// - the locations drawer, from the click on its sidebar row until its list is painted
//   (goal: at most 100 ms);
// - one latency result of a sweep for a server in view, from the moment the latency controller
//   records it until the drawer has painted it (goal: at most 1 ms of CPU);
// - the notifications inbox, from the click on its sidebar row until its list is painted, its
//   5,000 notifications fetched from the local service included (goal: at most 150 ms on an idle
//   machine, 200 ms on a loaded one; the load average is printed beside it).
// Each figure is the median of its repetitions. The idle CPU and the whole program's memory at
// this scale are Home/ScaleIdleCpu and Home/ScaleMemory (the real program).
// Runs with its own application object: zelmo_home_bench --benchmark_filter=Scale.
#include "app/zelmo_vpn_app.h"
#include "bench_environment.h"
#include "core/api/servers_api.h"
#include "core/storage/token_storage.h"
#include "features/home/home_screen.h"
#include "features/home/server_ping_controller.h"
#include "features/home/widgets/left_sidebar.h"
#include "features/home/widgets/locations_view.h"
#include "features/notifications/notifications_screen.h"
#include "home_bench_world.h"
#include "home_connect_bench.h"
#include "local_service/scale_fixtures.h"
#include "support/app/fake_host.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/virtual_list.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kServers = 10000;
constexpr int kEndpoints = 50;
constexpr int kNotifications = 5000;
constexpr double kDrawerGoalMs = 100;
constexpr double kSweepResultGoalMs = 1;
constexpr double kInboxIdleGoalMs = 150;
constexpr double kInboxLoadedGoalMs = 200;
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

// Runs the event loop, asleep between events, until the widget has been painted; false when it was
// not within the limit.
bool untilPainted(QWidget *target, const QElapsedTimer &clock, int limitMs = 10000) {
    Painted paint(target);
    while (!paint.painted && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return paint.painted;
}

// This thread's CPU time so far, in milliseconds: the work of a step, without the wait for the
// toolkit's next frame.
double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void report(const char *what, double ms, double goal, benchmark::State &state, const char *counter) {
    std::printf("  %-58s %8.3f ms (goal <= %.0f ms: %s)\n", what, ms, goal, ms <= goal ? "met" : "MISSED");
    state.counters[counter] = ms;
}

// The machine's load average over the last minute; negative when unknown.
double loadAverage() {
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// The inbox's goal depends on what else the machine does: the idle one applies while the load
// average stays below a quarter of the cores, the loaded one otherwise. Gives the goal applied.
double reportInbox(const char *what, double ms, benchmark::State &state) {
    const double load = loadAverage();
    const double cores = std::max(1U, std::thread::hardware_concurrency());
    const bool idle = load >= 0 && load < cores / 4;
    const double goal = idle ? kInboxIdleGoalMs : kInboxLoadedGoalMs;
    std::printf("  %-58s %8.3f ms (goal <= %.0f ms %s, load average %.1f on %.0f cores: %s)\n", what, ms,
                goal, idle ? "idle" : "loaded", load, cores, ms <= goal ? "met" : "MISSED");
    state.counters["inbox_open_ms"] = ms;
    state.counters["load_average"] = load;
    return goal;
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
        const auto [firstInView, lastInView] = drawer->list()->visibleRange();
        const int inView = lastInView - firstInView + 1;
        std::vector<double> results;
        std::vector<double> work;
        for (int i = 0; i < 200; ++i) {
            // A new result for one of the servers in view, as the sweep records it.
            const qint64 id = drawer->rowInput(firstInView + i % inView).server.id;
            QElapsedTimer clock;
            clock.start();
            const double cpuBefore = threadCpuMs();
            home->pingController().recordResultForTesting(id, 30 + i);
            if (!untilPainted(drawer->list()->viewport(), clock)) {
                state.SkipWithError("the drawer did not repaint");
                return;
            }
            results.push_back(double(clock.nsecsElapsed()) / 1e6);
            work.push_back(threadCpuMs() - cpuBefore);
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
            if (!screen) {
                state.SkipWithError("the inbox did not open");
                return;
            }
            Painted paint(screen->list()->viewport());
            while ((screen->loadState() == NotificationsScreen::LoadState::loading || !paint.painted) &&
                   clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (screen->loadState() != NotificationsScreen::LoadState::loaded || !paint.painted) {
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
        report("locations drawer, click to painted list (median of 10)", medianOf(opens), kDrawerGoalMs,
               state, "drawer_open_ms");
        std::printf(
            "  a sweep result in the home screen and its drawer: %.3f ms of CPU, %.3f ms until painted\n",
            medianOf(work), medianOf(results));
        report("one sweep result reaching the drawer, CPU (median of 200)", medianOf(work),
               kSweepResultGoalMs, state, "sweep_result_ms");
        const double inboxGoal =
            reportInbox("notifications inbox, click to painted list (median of 5)", medianOf(inbox), state);
        std::printf("\n");
        state.counters["goal_met"] = medianOf(opens) <= kDrawerGoalMs &&
                                             medianOf(work) <= kSweepResultGoalMs &&
                                             medianOf(inbox) <= inboxGoal
                                         ? 1
                                         : 0;
    }
}
BENCHMARK(BM_HomeScaleScreens)->Name("Home/ScaleScreens")->Unit(benchmark::kSecond)->Iterations(1);

// The same views without the home screen, its engines or the tunnel's ports (so it needs no test
// lock): the drawer over 10,000 servers with every server's latency known, fed as the home screen
// feeds it, in the list's order and then with the fastest first (printed beside, without a goal:
// there a result moves the rows in view); the inbox against the local service with its 5,000
// more notifications.
void BM_HomeScaleViews(benchmark::State &state) {
    releaseHomeConnectRig();
    for (auto _ : state) {
        BenchEnvironment environment;
        LocalService local;
        local.start();
        environment.pointAt(local);
        scale_fixtures::installManyServers(local.backend(), kServers);
        scale_fixtures::addManyNotifications(local.backend(), local.backend().demoAccount(), kNotifications);
        FakeHost host;
        auto root = std::make_unique<ZelmoVpnApp>();
        root->resize(1200, 720);
        root->show();
        if (!test::waitUntil([&] { return root->loaded(); }, kLimitMs)) {
            state.SkipWithError("the app did not start");
            return;
        }
        // The views lie over a page that stands still, as over the home page, whose pulse stops
        // while a panel covers it; not over the first page, whose artwork moves and whose caret
        // blinks beneath them.
        root->navigator()->push(new QWidget);
        test::runFor(500);
        // Signed in only now: the app stays on its first pages, and the inbox's requests carry the
        // demo user's tokens.
        const BackendState::TokenPair tokens = local.backend().issueTokens(local.backend().demoAccount());
        test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));
        const QList<Server> servers = test::waitFor(ServersApi::fetchServers());
        LocationsInput in;
        in.servers = servers;
        in.selected = servers.first();
        LocationsInput::Pings live;
        for (qsizetype i = 0; i < servers.size(); ++i)
            live[servers[i].id] = i % 4 == 0 ? std::nullopt : std::optional<int>(20 + int(i % 400));
        in.livePings = &live;

        std::vector<double> opens;
        for (int i = 0; i < 10; ++i) {
            QElapsedTimer clock;
            clock.start();
            auto *view = new LocationsView(in, LocationsActions{});
            root->overlays()->addLayer(view);
            if (!untilPainted(view->list()->viewport(), clock)) {
                state.SkipWithError("the drawer did not paint");
                return;
            }
            opens.push_back(double(clock.nsecsElapsed()) / 1e6);
            root->overlays()->removeLayer(view);
            test::runFor(100);
        }

        auto *view = new LocationsView(in, LocationsActions{});
        root->overlays()->addLayer(view);
        test::runFor(500);
        view->list()->setScrollOffset(ServerListItem::kHeight * 5000);
        test::runFor(300);
        const auto [firstInView, lastInView] = view->list()->visibleRange();
        const int inView = lastInView - firstInView + 1;
        // 200 steps of a sweep as the home screen hands them on: a result for one of the servers
        // in view, and the next one measured. The CPU of each and of its own update.
        struct Steps {
            std::vector<double> work;
            std::vector<double> handOn;
        };
        const auto sweep = [&](int base) -> std::optional<Steps> {
            Steps steps;
            for (int i = 0; i < 200; ++i) {
                const qint64 id = view->rowInput(firstInView + i % inView).server.id;
                QElapsedTimer clock;
                clock.start();
                const double cpuBefore = threadCpuMs();
                live[id] = 30 + i;
                LocationsInput next = in;
                next.checking = true;
                next.measuringId = view->rowInput(firstInView + (i + 1) % inView).server.id;
                next.progressPosition = i;
                next.checkTotal = kServers;
                next.pingsRevision = quint64(base + i + 1);
                view->setInput(std::move(next));
                steps.handOn.push_back(double(clock.nsecsElapsed()) / 1e6);
                if (!untilPainted(view->list()->viewport(), clock))
                    return std::nullopt;
                steps.work.push_back(threadCpuMs() - cpuBefore);
                QTest::qWait(5);
            }
            return steps;
        };
        const std::optional<Steps> plain = sweep(0);
        // The same with the fastest first, where each result moves its row and those between.
        view->setFastestFirst(true);
        test::runFor(300);
        const std::optional<Steps> sorted = sweep(200);
        if (!plain || !sorted) {
            state.SkipWithError("the drawer did not repaint");
            return;
        }
        root->overlays()->removeLayer(view);
        std::printf("\n  of a sweep step, the drawer's own update (before painting): %.3f ms\n",
                    medianOf(plain->handOn));
        std::printf(
            "  the same with the fastest first: %.3f ms of CPU, %.3f ms of it the drawer's own update\n",
            medianOf(sorted->work), medianOf(sorted->handOn));

        std::vector<double> inbox;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            auto *screen = new NotificationsScreen;
            Painted paint(screen->list()->viewport());
            root->navigator()->push(screen);
            while ((screen->loadState() == NotificationsScreen::LoadState::loading || !paint.painted) &&
                   clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            if (screen->loadState() != NotificationsScreen::LoadState::loaded || !paint.painted) {
                std::fprintf(stderr, "  inbox: %s\n",
                             screen->loadState() == NotificationsScreen::LoadState::failed ? "the load failed"
                                                                                           : "not painted");
                state.SkipWithError("the inbox did not open");
                return;
            }
            inbox.push_back(double(clock.nsecsElapsed()) / 1e6);
            if (screen->list()->count() < kNotifications) {
                state.SkipWithError("the inbox does not list every notification");
                return;
            }
            root->navigator()->pop();
            test::runFor(300);
        }
        std::printf("\n  the views alone, with %d servers and %d notifications:\n", kServers, kNotifications);
        report("locations drawer, made to painted list (median of 10)", medianOf(opens), kDrawerGoalMs, state,
               "drawer_open_ms");
        report("one sweep step reaching the drawer, CPU (median of 200)", medianOf(plain->work),
               kSweepResultGoalMs, state, "sweep_result_ms");
        reportInbox("notifications inbox, pushed to painted list (median of 5)", medianOf(inbox), state);
        std::printf("\n");
        root.reset();
        test::waitFor(TokenStorage::clear());
    }
}
BENCHMARK(BM_HomeScaleViews)->Name("Home/ScaleViews")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
