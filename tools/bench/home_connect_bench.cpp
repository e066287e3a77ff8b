// The home screen's connect as a person makes it: a click on the connection card's button until
// the card is painted connected, in the real app library (offscreen), signed in as the local
// service's demo user, with the stand-in engines, the stand-in Windows commands and a VLESS server
// played in-process, every outside address on the local service.
//
// Goal: at most 1.1 times the tunnel service's own connect, given the same endpoint in the same
// run right after. The time is split at the service's "connecting" and "connected": before (the
// admin check and the account reload up to the page's own "connecting", then the subscription,
// the settings, the kill-switch and latency-engine steps), the service's connect, and from
// "connected" to the card's paint. The
// floor of Tunnel/Connect (EngineFloor: the engines' validations and starts and one probe through
// the running tunnel), measured with the files and configurations this connect wrote, is printed
// beside it.
//
// Home/PulsePaints, on the same app, counts what the idle dashboard repaints while the pulse runs.
//
// Uses the tunnel's fixed ports: do not run while tunnel tests run.
// Runs with its own application object: zelmo_home_bench [benchmark flags] (home_bench_main.cpp).
#include "home_connect_bench.h"
#include "app/zelmo_vpn_app.h"
#include "core/storage/preferences.h"
#include "core/storage/token_storage.h"
#include "core/vpn/ping_service.h"
#include "core/vpn/windows_vpn_service.h"
#include "engine_floor.h"
#include "features/home/home_screen.h"
#include "features/home/server_ping_controller.h"
#include "features/home/vpn_notifier.h"
#include "features/home/widgets/connection_card.h"
#include "home_bench_world.h"
#include "local_service/ip_echo_routes.h"
#include "support/app/fake_host.h"
#include "support/installed_engines.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr double kGoalRatio = 1.1;
constexpr double kFloorGoalRatio = 2.0;
constexpr int kRepetitions = 20;
constexpr int kLimitMs = 30000;

// The app signed in and on its home page, with everything it talks to; made once.
struct HomeRig {
    HomeRig() {
        ready = world.enginesInstalled;
        const BackendState::TokenPair tokens =
            world.local.backend().issueTokens(world.local.backend().demoAccount());
        test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));

        root = std::make_unique<ZelmoVpnApp>();
        root->resize(1200, 720);
        root->show();
        ready = ready && test::waitUntil([this] { return root->loaded() && home() != nullptr; }, kLimitMs) &&
                test::waitUntil([this] { return !home()->loadingServers() && home()->user().has_value(); },
                                kLimitMs) &&
                settled();
    }
    ~HomeRig() {
        root.reset();
        QThreadPool::globalInstance()->waitForDone(10000);
    }

    HomeScreen *home() const { return root->findChild<HomeScreen *>(); }

    // The card on show now, wherever the layout has put it.
    ConnectionCard *card() const {
        for (ConnectionCard *card : root->findChildren<ConnectionCard *>())
            if (card->isVisible())
                return card;
        return nullptr;
    }

    // No latency sweep runs (one starts at sign-in and after every disconnect).
    bool settled() const {
        return test::waitUntil([this] { return !home()->pingController().checking(); }, 120000);
    }

    VlessConfig endpoint() const { return world.vless.endpoint(); }

    HomeBenchWorld world;
    FakeHost host;
    std::unique_ptr<ZelmoVpnApp> root;
    bool ready = false;
};

std::unique_ptr<HomeRig> &rigSlot() {
    static std::unique_ptr<HomeRig> rig;
    return rig;
}

HomeRig &rig() {
    if (!rigSlot())
        rigSlot() = std::make_unique<HomeRig>();
    return *rigSlot();
}

} // namespace

void releaseHomeConnectRig() {
    rigSlot().reset();
}

namespace {

// When a connection card was first painted connected, on the run's clock; -1 until it was.
class ConnectedPaint : public QObject {
public:
    explicit ConnectedPaint(const QElapsedTimer &clock) : _clock(clock) { qApp->installEventFilter(this); }
    ~ConnectedPaint() override { qApp->removeEventFilter(this); }
    qint64 ns = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (ns < 0 && event->type() == QEvent::Paint) {
            const auto *card = qobject_cast<ConnectionCard *>(watched);
            if (card && card->input().status == VpnStatus::connected)
                ns = _clock.nsecsElapsed();
        }
        return false;
    }

private:
    const QElapsedTimer &_clock;
};

// When the service's statuses arrived, on the run's clock.
struct StatusTimes {
    StatusTimes(WindowsVpnService &service, const QElapsedTimer &clock) {
        _connection = QObject::connect(&service, &WindowsVpnService::statusStream, &service,
                                       [this, &clock](VpnStatus status) {
                                           if (status == VpnStatus::connecting && connectingNs < 0)
                                               connectingNs = clock.nsecsElapsed();
                                           if (status == VpnStatus::connected && connectedNs < 0)
                                               connectedNs = clock.nsecsElapsed();
                                       });
    }
    ~StatusTimes() { QObject::disconnect(_connection); }
    qint64 connectingNs = -1;
    qint64 connectedNs = -1;

private:
    QMetaObject::Connection _connection;
};

// When the home page's own connection state first said "connecting", on the run's clock: the admin
// check and the account reload are behind it, the endpoint and the connect's first steps ahead.
struct PageConnecting {
    PageConnecting(VpnNotifier &notifier, const QElapsedTimer &clock) {
        _connection =
            QObject::connect(&notifier, &VpnNotifier::changed, &notifier, [this, &notifier, &clock] {
                if (notifier.status() == VpnStatus::connecting && ns < 0)
                    ns = clock.nsecsElapsed();
            });
    }
    ~PageConnecting() { QObject::disconnect(_connection); }
    qint64 ns = -1;

private:
    QMetaObject::Connection _connection;
};

void click(QWidget *widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

double msOf(qint64 ns) {
    return double(ns) / 1e6;
}

// The tunnel service alone from connect to "connected", with the same endpoint.
std::optional<double> serviceConnectMs(const VlessConfig &endpoint) {
    WindowsVpnService service;
    QElapsedTimer clock;
    clock.start();
    StatusTimes times(service, clock);
    bool up = false;
    try {
        test::waitFor(service.connect(endpoint, SplitTunnelConfig()));
        up = test::waitUntil([&] { return times.connectedNs >= 0; }, kLimitMs);
        test::waitFor(service.disconnect());
    } catch (const std::exception &) {
        up = false;
    }
    service.dispose();
    return up ? std::optional<double>(msOf(times.connectedNs)) : std::nullopt;
}

// What the idle dashboard repaints while the pulse runs, over 3 s: paint events a second, by the
// widget's class, and the share of the window repainted a second (the root's painted area). The
// idle page's CPU (Home/IdleCpu) follows from it: every frame that reaches the screen costs the
// painting of every widget under the dirty area and a transfer to the display. It runs first, on
// the app as it comes up, so no connect has moved the map.
class PaintTally : public QObject {
public:
    std::map<QString, int> paints;
    qint64 rootPixels = 0;
    const QWidget *root = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint)
            return false;
        ++paints[QString::fromLatin1(watched->metaObject()->className())];
        if (watched == root)
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                rootPixels += qint64(rect.width()) * rect.height();
        return false;
    }
};

void BM_HomePulsePaints(benchmark::State &state) {
    constexpr int kWindowMs = 3000;
    HomeRig &environment = rig();
    if (!environment.ready) {
        state.SkipWithError("the app did not reach its home page with the engines installed");
        return;
    }
    for (auto _ : state) {
        test::runFor(1000);
        PaintTally tally;
        tally.root = environment.root.get();
        qApp->installEventFilter(&tally);
        test::runFor(kWindowMs);
        qApp->removeEventFilter(&tally);
        const double seconds = kWindowMs / 1000.0;
        const QSize window = environment.root->size();
        const double share = double(tally.rootPixels) / seconds / (qint64(window.width()) * window.height());
        int total = 0;
        std::printf("\n  paint events a second on the idle dashboard:\n");
        for (const auto &[name, count] : tally.paints) {
            total += count;
            std::printf("    %-28s %6.1f\n", qPrintable(name), count / seconds);
        }
        std::printf("  window repainted: %.2f windows a second\n\n", share);
        state.counters["paints_per_s"] = total / seconds;
        state.counters["windows_per_s"] = share;
    }
}
BENCHMARK(BM_HomePulsePaints)->Name("Home/PulsePaints")->Unit(benchmark::kSecond)->Iterations(1);

// The steps between the page's "connecting" and the service's, each alone and in turn, on the
// same app: where that part of the connect goes.
struct StepTimes {
    double endpointMs = 0, settingsMs = 0, killSwitchMs = 0, latencyEngineMs = 0;
};

template <typename Task> double timed(Task task) {
    QElapsedTimer clock;
    clock.start();
    test::waitFor(std::move(task));
    return msOf(clock.nsecsElapsed());
}

StepTimes stepTimes(WindowsVpnService &service) {
    StepTimes times;
    times.endpointMs = timed(VpnNotifier::fetchEndpoints());
    times.settingsMs = timed(Preferences::getSplitTunnel());
    times.killSwitchMs = timed(service.deactivateKillSwitch());
    times.latencyEngineMs = timed(PingService::killOrphaned());
    return times;
}

struct Runs {
    std::vector<double> uiMs, floorMs, ratio, serviceMs, beforeMs, tunnelMs, paintMs, pageMs, stepsMs,
        endpointMs, settingsMs, killSwitchMs, latencyEngineMs;
};

void BM_HomeConnect(benchmark::State &state) {
    static Runs runs;
    HomeRig &environment = rig();
    if (!environment.ready) {
        state.SkipWithError("the app did not reach its home page with the engines installed");
        return;
    }
    for (auto _ : state) {
        ConnectionCard *card = environment.card();
        if (!card) {
            state.SkipWithError("no connection card on show");
            break;
        }
        WindowsVpnService &tunnel = environment.home()->vpn().service();
        QElapsedTimer clock;
        clock.start();
        ConnectedPaint painted(clock);
        StatusTimes times(tunnel, clock);
        PageConnecting page(environment.home()->vpn(), clock);
        click(card->connectButton());
        if (!test::waitUntil([&] { return painted.ns >= 0; }, kLimitMs)) {
            state.SkipWithError("the card was not painted connected");
            break;
        }
        const double uiMs = msOf(painted.ns);

        // Down again through the same button, and the latency sweep that follows has ended.
        ConnectionCard *shown = environment.card();
        click(shown ? shown->connectButton() : card->connectButton());
        if (!test::waitUntil([&] { return environment.home()->vpn().status() == VpnStatus::disconnected; },
                             kLimitMs) ||
            !environment.settled()) {
            state.SkipWithError("the app did not come back to disconnected");
            break;
        }
        const QDir folder(WindowsVpnService::_tempDir());
        const std::optional<EngineFloor> engines = EngineFloor::measure(
            installed_engines::xrayPath(), installed_engines::singboxPath(),
            folder.filePath(QStringLiteral("xray_config.json")),
            folder.filePath(QStringLiteral("tunnel_config.json")), environment.world.local.url(kIpEchoPath));
        const std::optional<double> serviceMs = serviceConnectMs(environment.endpoint());
        if (!engines || !serviceMs) {
            state.SkipWithError("the engines or the tunnel service alone did not come up");
            break;
        }
        const StepTimes steps = stepTimes(tunnel);
        runs.endpointMs.push_back(steps.endpointMs);
        runs.settingsMs.push_back(steps.settingsMs);
        runs.killSwitchMs.push_back(steps.killSwitchMs);
        runs.latencyEngineMs.push_back(steps.latencyEngineMs);
        const double floorMs = engines->floorMs();
        state.SetIterationTime(uiMs / 1e3);
        state.counters["floor_ms"] = floorMs;
        state.counters["x_floor"] = uiMs / floorMs;
        state.counters["service_ms"] = *serviceMs;
        state.counters["x_service"] = uiMs / *serviceMs;
        state.counters["before_service_ms"] = msOf(times.connectingNs);
        state.counters["tunnel_ms"] = msOf(times.connectedNs - times.connectingNs);
        state.counters["to_paint_ms"] = msOf(painted.ns - times.connectedNs);
        runs.uiMs.push_back(uiMs);
        runs.floorMs.push_back(floorMs);
        runs.ratio.push_back(uiMs / floorMs);
        runs.serviceMs.push_back(*serviceMs);
        runs.beforeMs.push_back(msOf(times.connectingNs));
        runs.tunnelMs.push_back(msOf(times.connectedNs - times.connectingNs));
        runs.paintMs.push_back(msOf(painted.ns - times.connectedNs));
        runs.pageMs.push_back(msOf(page.ns));
        runs.stepsMs.push_back(msOf(times.connectingNs - page.ns));
        state.counters["admin_account_ms"] = msOf(page.ns);
        state.counters["endpoint_steps_ms"] = msOf(times.connectingNs - page.ns);
    }
    if (runs.ratio.size() == size_t(kRepetitions)) {
        const double ratio = median(runs.uiMs) / median(runs.serviceMs);
        const double floorRatio = median(runs.serviceMs) / median(runs.floorMs);
        std::printf(
            "\n  click to card painted connected (medians of %d): %.1f ms; the tunnel service alone "
            "%.1f ms; floor %.1f ms\n"
            "  split: %.1f ms before the service's \"connecting\" (%.1f ms to the page's own "
            "\"connecting\": admin check, account reload; then %.1f ms: endpoint, settings, kill switch, "
            "latency engine), %.1f ms the service's connect, %.1f ms to the paint\n"
            "  card / tunnel connect %.3f x (goal <= %.1f x: %s); tunnel connect / floor %.2f x "
            "(goal <= %.1f x: %s); card / floor %.2f x\n\n",
            kRepetitions, median(runs.uiMs), median(runs.serviceMs), median(runs.floorMs),
            median(runs.beforeMs), median(runs.pageMs), median(runs.stepsMs), median(runs.tunnelMs),
            median(runs.paintMs), ratio, kGoalRatio, ratio <= kGoalRatio ? "met" : "MISSED", floorRatio,
            kFloorGoalRatio, floorRatio <= kFloorGoalRatio ? "met" : "MISSED", median(runs.ratio));
        std::printf(
            "  those steps alone, after the connect: the endpoint (subscription address and "
            "subscription) %.1f ms, the split-tunnel setting %.1f ms, the kill-switch lift %.1f ms, the "
            "latency engine's stop %.1f ms\n\n",
            median(runs.endpointMs), median(runs.settingsMs), median(runs.killSwitchMs),
            median(runs.latencyEngineMs));
    }
    // The app goes after the last repetition, so the benchmarks that follow run without it.
    if (runs.ratio.size() >= size_t(kRepetitions) || state.error_occurred())
        releaseHomeConnectRig();
}
BENCHMARK(BM_HomeConnect)
    ->Name("Home/Connect")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

} // namespace
