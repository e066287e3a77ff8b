// The home page in the real program: build/bin/ZelmoVPN with build/bin/data/app.so on a virtual
// display (Xvfb with a tray host), signed in as the local service's demo user, the stand-in engines
// and Windows commands in place and a VLESS server played in this process, every outside address
// on the local service. The program is used through its window as a person would (xdotool clicks
// on the widgets that the host's development control socket finds by name) and measured from
// outside through /proc:
// - ConnectedMemory: the program's resident memory, connected on the home page for 10 s
//   (goal: at most 80 MB);
// - IdleCpu: the CPU the program uses over 15 s in each state a person leaves it in, once the
//   start's loads and latency sweep have ended, at the demo's five servers and at 10,000 (240
//   markers on the map), each beside its goal, which stands on the floor measured on the same
//   display (a bare Qt window repainting one small square 20 and 60 times a second): signed in and
//   disconnected on the dashboard, its user's dot pulsing (goal: the floor at 20 + 0.3 point);
//   connecting, the dashes marching along the arc beside the button's spinner (the stand-in
//   sing-box opens its port 25 s late; goal: the floor at 60 + 1.5); connected on the dashboard,
//   the spark running (goal: the floor at 60 + 1.0); connected with the window closed to the
//   notification area through the app's own close button (goal: at most 0.5 %); and Connect
//   clicked with the window closed at once, the tunnel coming up while it is (goal: at most 0.5 %
//   once connected; opened again, the window must say Protected). The engines it started and the
//   X server are reported beside each.
// The program's clean-up ends every engine of this user whose command line names "zelmovpn", and
// a connect holds the tunnel's fixed ports: run alone.
#include "bridge/local_messenger.h"
#include "bridge/windows_channel.h"
#include "core/common/method_channel_client.h"
#include "core/storage/token_storage.h"
#include "home_bench_world.h"
#include "host/common/windows_channel_handler.h"
#include "host/linux/sodium_secret_protector.h"
#include "host_process.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "virtual_display.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <unistd.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kLimitMs = 60000;
constexpr double kMemoryGoalMb = 80;
constexpr double kCpuGoalPercent = 5;
constexpr int kIdleWindowMs = 30000;
constexpr int kStateWindowMs = 15000;
// How late the stand-in sing-box opens its proxy port, so that the connect stays in "connecting"
// for the measurement: well within the readiness poll's minute.
constexpr int kSlowTunnelMs = 25000;
constexpr int kScaleServers = 10000;
// sing-box's local proxy, one of the tunnel's fixed ports.
constexpr quint16 kSingboxProxyPort = 2080;
constexpr int kScaleEndpoints = 50;
constexpr int kScaleNotifications = 5000;
constexpr double kScaleMemoryGoalMb = 150;
// Quiet means no request reached the local service for this long.
constexpr int kQuietMs = 5000;

// One line of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when the process is gone.
double statusKb(qint64 pid, const QByteArray &key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble();
    return -1;
}

// User and system CPU of one process so far, in seconds; 0 when it is gone.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The command name may hold spaces and parentheses: the fields count from after its end.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

// The process's children (the engines the program started).
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : file.readAll().simplified().split(' '))
            if (!child.isEmpty())
                children.append(child.toLongLong());
    }
    return children;
}

double childrenCpuSeconds(qint64 pid) {
    double seconds = 0;
    for (qint64 child : childrenOf(pid))
        seconds += cpuSeconds(child);
    return seconds;
}

double childrenResidentKb(qint64 pid) {
    double kb = 0;
    for (qint64 child : childrenOf(pid))
        kb += std::max(0.0, statusKb(child, "VmRSS"));
    return kb;
}

// The program on the virtual display with everything it talks to, signed in.
class HostRig {
public:
    // At scale: the account of a large provider (Home/Scale*). The environment's additions reach the
    // program and the engines it starts.
    explicit HostRig(bool atScale = false, const QList<std::pair<QString, QString>> &additions = {}) {
        if (atScale)
            _world.installScaleFixtures(kScaleServers, kScaleEndpoints, kScaleNotifications);
        _ready = _world.enginesInstalled;
        LocalService &local = _world.local;
        QObject::connect(&local, &LocalService::requestReceived, &local, [this] { _sinceRequest.start(); });
        _sinceRequest.start();
        signIn();
        if (!_ready || !_display.ready())
            return;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), _display.name());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (const auto &[name, value] : additions)
            environment.insert(name, value);
        _host = std::make_unique<HostProcess>(QStringLiteral(ZELMO_BIN_DIR "/ZelmoVPN"), environment);
        _ready =
            _host->started() && _host->waitUntilVisible(true, kLimitMs) &&
            test::waitUntil([this] { return widget("home").value("visible").toBool(); }, kLimitMs) &&
            test::waitUntil([this] { return widget("connect-button").value("visible").toBool(); }, kLimitMs);
    }
    ~HostRig() {
        if (_host && _host->isRunning()) {
            _host->command("trayQuit");
            _host->waitForExit(20000);
        }
    }

    bool ready() const { return _ready; }
    qint64 pid() const { return _host->processId(); }
    qint64 displayPid() const { return _display.serverProcessId(); }
    const VirtualDisplay &display() const { return _display; }

    // What the host's control socket says about the named widget.
    QJsonObject widget(const char *name) const {
        return QJsonDocument::fromJson(_host->command(QByteArray("widget ") + name)).object();
    }

    // A click in the middle of the named widget, through the X server as a mouse would.
    bool click(const char *name) const {
        const QJsonObject found = widget(name);
        if (!found.value("visible").toBool())
            return false;
        const int x = found.value("x").toInt() + found.value("width").toInt() / 2;
        const int y = found.value("y").toInt() + found.value("height").toInt() / 2;
        _display.run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                      QStringLiteral("click"), QStringLiteral("1")});
        return true;
    }

    // A click at a point of the named widget, from its top left corner.
    bool clickAt(const char *name, int x, int y) const {
        const QJsonObject found = widget(name);
        if (!found.value("visible").toBool())
            return false;
        _display.run(QStringLiteral("xdotool"),
                     {QStringLiteral("mousemove"), QString::number(found.value("x").toInt() + x),
                      QString::number(found.value("y").toInt() + y), QStringLiteral("click"),
                      QStringLiteral("1")});
        return true;
    }

    // A click on one of the sidebar's destinations (from the top: 0 the dashboard, 1 the
    // locations, 5 the notifications), where the sidebar lays them out.
    bool clickSidebarRow(int row) const { return clickAt("home", 100, 86 + 42 * row + 20); }

    bool waitUntilHidden() const { return _host->waitUntilVisible(false, kLimitMs); }
    bool waitUntilShown() const { return _host->waitUntilVisible(true, kLimitMs); }
    // One command on the host's development control socket ("trayOpen", ...).
    QByteArray command(const QByteArray &line) const { return _host->command(line); }
    // Whether sing-box's local proxy takes connections: the tunnel's readiness probe follows
    // within one of its ticks.
    static bool tunnelPortOpen() {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, kSingboxProxyPort);
        const bool open = socket.waitForConnected(500);
        socket.abort();
        return open;
    }

    // Until the card's button says what the status is.
    bool waitForStatus(const QString &label, int timeoutMs = kLimitMs) const {
        return test::waitUntil(
            [&] { return widget("connect-button").value("description").toString() == label; }, timeoutMs);
    }

    // Until nothing has reached the local service for a while: the start's loads and the latency
    // sweep have ended. False when it stays busy.
    bool waitForQuiet(int timeoutMs = 120000) const {
        return test::waitUntil([this] { return _sinceRequest.elapsed() >= kQuietMs; }, timeoutMs);
    }

private:
    // The demo user's tokens stored as the program's own channel stores them, under the key the
    // program will find in this environment's data folder.
    void signIn() {
        SodiumSecretProtector protector(SodiumSecretProtector::defaultKeyFolder());
        bridge::LocalMessenger messenger;
        messenger.setMethodCallHandler(bridge::kWindowsChannel, [&protector](const bridge::MethodCall &call,
                                                                             bridge::PendingResult result) {
            handleWindowsChannelCall(protector, call, result);
        });
        MethodChannelClient::setProcessMessenger(&messenger);
        const BackendState::TokenPair tokens =
            _world.local.backend().issueTokens(_world.local.backend().demoAccount());
        test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));
        MethodChannelClient::setProcessMessenger(nullptr);
        TokenStorage::forgetForTesting();
    }

    HomeBenchWorld _world;
    VirtualDisplay _display;
    std::unique_ptr<HostProcess> _host;
    QElapsedTimer _sinceRequest;
    bool _ready = false;
};

void BM_HomeConnectedMemory(benchmark::State &state) {
    for (auto _ : state) {
        HostRig rig;
        if (!rig.ready()) {
            state.SkipWithError("the program did not reach its home page");
            return;
        }
        rig.waitForQuiet();
        const double homeKb = statusKb(rig.pid(), "VmRSS");
        if (!rig.click("connect-button") || !rig.waitForStatus(QStringLiteral("Protected"))) {
            state.SkipWithError("the program did not connect");
            return;
        }
        test::runFor(10000);
        const double connectedKb = statusKb(rig.pid(), "VmRSS");
        const double peakKb = statusKb(rig.pid(), "VmHWM");
        const double enginesKb = childrenResidentKb(rig.pid());
        rig.click("connect-button");
        const bool down = rig.waitForStatus(QStringLiteral("Not secure"));
        state.counters["home_MB"] = homeKb / 1024;
        state.counters["connected_MB"] = connectedKb / 1024;
        state.counters["peak_MB"] = peakKb / 1024;
        state.counters["engines_MB"] = enginesKb / 1024;
        state.counters["goal_met"] = connectedKb / 1024 <= kMemoryGoalMb ? 1 : 0;
        std::printf(
            "\n  resident memory of ZelmoVPN: %.1f MB connected on the home page (goal <= %.0f MB: %s); "
            "%.1f MB before the connect, peak %.1f MB; the engines beside it %.1f MB%s\n\n",
            connectedKb / 1024, kMemoryGoalMb, connectedKb / 1024 <= kMemoryGoalMb ? "met" : "MISSED",
            homeKb / 1024, peakKb / 1024, enginesKb / 1024, down ? "" : " (the disconnect did not show)");
    }
}
BENCHMARK(BM_HomeConnectedMemory)->Name("Home/ConnectedMemory")->Unit(benchmark::kSecond)->Iterations(1);

// The CPU of the program, its engines and the X server over one window of time, in % of one core.
struct CpuShare {
    double program = 0;
    double engines = 0;
    double display = 0;

    static CpuShare over(const HostRig &rig, int windowMs) {
        const double program = cpuSeconds(rig.pid());
        const double engines = childrenCpuSeconds(rig.pid());
        const double display = cpuSeconds(rig.displayPid());
        QElapsedTimer wall;
        wall.start();
        test::runFor(windowMs);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        return {(cpuSeconds(rig.pid()) - program) / seconds * 100,
                (childrenCpuSeconds(rig.pid()) - engines) / seconds * 100,
                (cpuSeconds(rig.displayPid()) - display) / seconds * 100};
    }
};

// What a bare window costs to animate a small square on the rig's display at the pulse's rates:
// the dots step 20 times a second, the spark 60. The mean of two runs, one either side of the
// figures it stands under.
struct DisplayFloor {
    double at20 = 0;
    double at60 = 0;

    static DisplayFloor of(const HostRig &rig) {
        const auto floorAt = [&rig](int fps) {
            return rig.display()
                .run(QStringLiteral(ZELMO_BIN_DIR "/zelmo_paint_floor"),
                     {QStringLiteral("-platform"), QStringLiteral("xcb"), QString::number(fps),
                      QStringLiteral("8")})
                .trimmed()
                .toDouble();
        };
        return {floorAt(20), floorAt(60)};
    }
    DisplayFloor meanWith(const DisplayFloor &other) const {
        return {(at20 + other.at20) / 2, (at60 + other.at60) / 2};
    }
};

// One row of Home/IdleCpu: a state a person leaves the program in, and its goal, which stands on
// the floor of the same run: a frame of the program's may cost only so much more than the bare
// window's, and a hidden window is judged on its own.
struct IdleFigure {
    enum class Over { floor20, floor60, nothing };
    QString scale;
    const char *name;
    const char *state;
    Over over;
    double margin;
    CpuShare share;

    double goal(const DisplayFloor &floor) const {
        switch (over) {
        case Over::floor20:
            return floor.at20 + margin;
        case Over::floor60:
            return floor.at60 + margin;
        case Over::nothing:
            break;
        }
        return margin;
    }
};

// The states of one rig, in the order a person goes through them. Empty when all went as it
// should; else what did not.
QString measureIdleStates(HostRig &rig, const QString &scale, std::vector<IdleFigure> &figures) {
    const QString protectedLabel = QStringLiteral("Protected");
    const QString notSecure = QStringLiteral("Not secure");
    const auto description = [&rig] { return rig.widget("connect-button").value("description").toString(); };
    using Over = IdleFigure::Over;

    figures.push_back({scale, "disconnected", "signed in, disconnected, on the dashboard", Over::floor20, 0.3,
                       CpuShare::over(rig, kStateWindowMs)});

    if (!rig.click("connect-button") ||
        !test::waitUntil([&] { return description() != notSecure; }, kLimitMs))
        return QStringLiteral("the program did not begin to connect");
    // The engines' start and the first probes settle; the dashes march.
    test::runFor(2000);
    figures.push_back({scale, "connecting", "connecting, on the dashboard", Over::floor60, 1.5,
                       CpuShare::over(rig, kStateWindowMs - 5000)});
    if (description() == protectedLabel || description() == notSecure)
        return QStringLiteral("the connect did not stay in connecting for its measurement");
    if (!rig.waitForStatus(protectedLabel))
        return QStringLiteral("the program did not connect");
    // The tunnel-side lookups, the first traffic samples and live pings settle.
    test::runFor(5000);
    figures.push_back({scale, "connected", "connected, on the dashboard", Over::floor60, 1.0,
                       CpuShare::over(rig, kStateWindowMs)});

    if (!rig.click("window-close") || !rig.waitUntilHidden())
        return QStringLiteral("the window did not close to the notification area");
    test::runFor(2000);
    figures.push_back({scale, "hidden", "connected, the window closed to the notification area",
                       Over::nothing, 0.5, CpuShare::over(rig, kStateWindowMs)});

    rig.command("trayOpen");
    if (!rig.waitUntilShown() || !rig.click("connect-button") || !rig.waitForStatus(notSecure))
        return QStringLiteral("the program did not disconnect after the window was opened again");
    test::runFor(3000);

    // Connect, then the window closed at once: the tunnel comes up while nobody watches.
    if (!rig.click("connect-button") || !rig.click("window-close") || !rig.waitUntilHidden())
        return QStringLiteral("the window did not close right after Connect");
    // The readiness probe goes through sing-box once it opens its port.
    if (!test::waitUntil([&] { return HostRig::tunnelPortOpen(); }, kSlowTunnelMs + kLimitMs))
        return QStringLiteral("the tunnel did not come up while the window was closed");
    // The tunnel-side lookups and the first samples settle, as they had before the other hidden
    // state was measured.
    test::runFor(5000);
    rig.waitForQuiet(kLimitMs);
    figures.push_back({scale, "connect-then-close",
                       "Connect clicked, the window closed at once, the tunnel up meanwhile", Over::nothing,
                       0.5, CpuShare::over(rig, kStateWindowMs)});
    // The first frame after the window is opened again is the connected dashboard.
    rig.command("trayOpen");
    if (!rig.waitUntilShown())
        return QStringLiteral("the window did not open again");
    if (!rig.waitForStatus(protectedLabel, 3000))
        return QStringLiteral("opened again, the window said \"%1\", not Protected").arg(description());
    rig.click("connect-button");
    rig.waitForStatus(notSecure);
    return {};
}

// The idle program at the demo's five servers and at a large provider's 10,000 (240 markers on
// the map), each state's CPU beside its goal from the floor measured on the same display.
void BM_HomeIdleCpu(benchmark::State &state) {
    for (auto _ : state) {
        std::vector<IdleFigure> figures;
        std::vector<std::pair<QString, DisplayFloor>> floors;
        QString problem;
        for (const bool atScale : {false, true}) {
            const QString scale =
                atScale ? QStringLiteral("%1 servers").arg(kScaleServers) : QStringLiteral("demo's servers");
            HostRig rig(atScale, {{QStringLiteral("ZELMO_STANDIN_SINGBOX_LISTEN_DELAY_MS"),
                                   QString::number(kSlowTunnelMs)}});
            if (!rig.ready()) {
                problem = QStringLiteral("the program did not reach its home page (%1)").arg(scale);
                break;
            }
            if (!rig.waitForQuiet())
                std::printf("  (%s: the local service never went quiet)\n", qPrintable(scale));
            const DisplayFloor before = DisplayFloor::of(rig);
            problem = measureIdleStates(rig, scale, figures);
            floors.emplace_back(scale, before.meanWith(DisplayFloor::of(rig)));
            if (!problem.isEmpty()) {
                problem += QStringLiteral(" (%1)").arg(scale);
                break;
            }
        }

        bool allMet = problem.isEmpty();
        std::printf(
            "\n  CPU of ZelmoVPN idle, over %d s a state, of one core (the start's loads and sweep ended):\n",
            kStateWindowMs / 1000);
        for (const auto &[scale, floor] : floors) {
            std::printf(
                "  at the %s; a bare Qt window repainting one 64-pixel square on this display: %.2f %% at "
                "20 frames a second, %.2f %% at 60\n",
                qPrintable(scale), floor.at20, floor.at60);
            for (const IdleFigure &figure : figures) {
                if (figure.scale != scale)
                    continue;
                const double goal = figure.goal(floor);
                const bool met = figure.share.program <= goal;
                allMet = allMet && met;
                const char *basis = figure.over == IdleFigure::Over::floor20   ? "the floor at 20 + "
                                    : figure.over == IdleFigure::Over::floor60 ? "the floor at 60 + "
                                                                               : "";
                std::printf(
                    "    %-70s %5.2f %% (goal <= %s%.1f = %.2f %%: %s); its engines %.2f %%, the X server "
                    "%.2f %%\n",
                    figure.state, figure.share.program, basis, figure.margin, goal, met ? "met" : "MISSED",
                    figure.share.engines, figure.share.display);
                const std::string prefix = scale.startsWith(QStringLiteral("demo")) ? "" : "scale_";
                state.counters[prefix + figure.name + "_pct"] = figure.share.program;
            }
            const std::string prefix = scale.startsWith(QStringLiteral("demo")) ? "" : "scale_";
            state.counters[prefix + "floor20_pct"] = floor.at20;
            state.counters[prefix + "floor60_pct"] = floor.at60;
        }
        std::printf("\n");
        state.counters["goal_met"] = allMet ? 1 : 0;
        if (!problem.isEmpty())
            state.SkipWithError(qPrintable(problem));
    }
}
BENCHMARK(BM_HomeIdleCpu)->Name("Home/IdleCpu")->Unit(benchmark::kSecond)->Iterations(1);

// At a large provider's scale (10,000 servers, the subscription reaching 50, and 5,000 more
// notifications): connected, with the locations drawer open and scrolled, the CPU the program
// uses over 30 s (goal: at most 5 % of one core); then, after the inbox was opened and scrolled
// too, the whole program's resident memory and its peak (goal: at most 150 MB).
void BM_HomeScaleIdle(benchmark::State &state) {
    for (auto _ : state) {
        HostRig rig(true);
        if (!rig.ready()) {
            state.SkipWithError("the program did not reach its home page");
            return;
        }
        rig.waitForQuiet();
        if (!rig.click("connect-button") || !rig.waitForStatus(QStringLiteral("Protected"))) {
            state.SkipWithError("the program did not connect");
            return;
        }
        rig.clickSidebarRow(1);
        if (!test::waitUntil([&] { return rig.widget("locations-list").value("visible").toBool(); },
                             kLimitMs)) {
            state.SkipWithError("the drawer did not open");
            return;
        }
        // Down the list as a person would, with the wheel.
        const QJsonObject list = rig.widget("locations-list");
        rig.display().run(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"),
                           QString::number(list.value("x").toInt() + list.value("width").toInt() / 2),
                           QString::number(list.value("y").toInt() + list.value("height").toInt() / 2),
                           QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("60"),
                           QStringLiteral("5")});
        test::runFor(5000);
        const double program = cpuSeconds(rig.pid());
        QElapsedTimer wall;
        wall.start();
        test::runFor(kIdleWindowMs);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double percent = (cpuSeconds(rig.pid()) - program) / seconds * 100;
        const double drawerKb = statusKb(rig.pid(), "VmRSS");

        // The first click lands on the drawer's dimmed layer and closes it.
        rig.clickSidebarRow(5);
        test::runFor(1500);
        if (!rig.widget("notifications-list").value("visible").toBool())
            rig.clickSidebarRow(5);
        const bool inbox = test::waitUntil(
            [&] { return rig.widget("notifications-list").value("visible").toBool(); }, kLimitMs);
        const QJsonObject cards = rig.widget("notifications-list");
        rig.display().run(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"),
                           QString::number(cards.value("x").toInt() + cards.value("width").toInt() / 2),
                           QString::number(cards.value("y").toInt() + cards.value("height").toInt() / 2),
                           QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("60"),
                           QStringLiteral("5")});
        test::runFor(5000);
        const double residentKb = statusKb(rig.pid(), "VmRSS");
        const double peakKb = statusKb(rig.pid(), "VmHWM");
        rig.click("connect-button");
        rig.waitForStatus(QStringLiteral("Not secure"));
        const double residentMb = std::max(drawerKb, residentKb) / 1024;
        state.counters["idle_pct"] = percent;
        state.counters["resident_MB"] = residentMb;
        state.counters["peak_MB"] = peakKb / 1024;
        state.counters["goal_met"] = percent <= kCpuGoalPercent && residentMb <= kScaleMemoryGoalMb ? 1 : 0;
        std::printf("\n  with %d servers and %d notifications:\n"
                    "  CPU of ZelmoVPN connected, drawer open, idle over %.0f s: %.2f %% of one core "
                    "(goal <= %.0f %%: %s)\n"
                    "  resident memory of ZelmoVPN: %.1f MB (goal <= %.0f MB: %s); %.1f MB with the drawer "
                    "open, %.1f MB after the inbox%s, peak %.1f MB\n\n",
                    kScaleServers, kScaleNotifications, seconds, percent, kCpuGoalPercent,
                    percent <= kCpuGoalPercent ? "met" : "MISSED", residentMb, kScaleMemoryGoalMb,
                    residentMb <= kScaleMemoryGoalMb ? "met" : "MISSED", drawerKb / 1024, residentKb / 1024,
                    inbox ? "" : " (the inbox did not show)", peakKb / 1024);
    }
}
BENCHMARK(BM_HomeScaleIdle)->Name("Home/ScaleIdleAndMemory")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
