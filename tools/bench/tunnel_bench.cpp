// The tunnel through the two stand-in engines, a VLESS server played in-process and the local
// service as the IP-echo service, all on loopback and in temporary folders of this run.
//
// Goals: a connect is up (the readiness probe through the tunnel passed) about one readiness tick
// after the engines start, and 200 cycles of connect / disconnect / engine killed leave nothing
// behind: no engine process, no pid file, nothing listening on 2080 or 2081, no file descriptor.
// Uses the tunnel's fixed ports: do not run while tunnel tests run.
#include "core/vpn/windows_vpn_service.h"
#include "local_service/ip_echo_routes.h"
#include "local_service/local_service.h"
#include "support/installed_engines.h"
#include "support/process_table.h"
#include "support/vless_relay.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

constexpr const char *kUserId = "b831381d-6324-4d53-ad4f-8cda48b30811";
// The readiness poll's first tick; the goal is connected within 1.05 x (engines up + this).
constexpr int kFirstTickMs = 800;

// Folders of this run only, a trusted local service and a VLESS server, made once.
struct TunnelBench {
    TunnelBench() {
        for (const char *name : {"HOME", "APPDATA", "LOCALAPPDATA", "TEMP"}) {
            const QString path = QDir(root.path()).filePath(QString::fromLatin1(name).toLower());
            QDir().mkpath(path);
            qputenv(name, path.toUtf8());
        }
        ready = installed_engines::install();
        local.start();
        qputenv("ZELMO_TEST_CA_FILE", local.caCertificateFile().toUtf8());
        qputenv("ZELMO_IP_ECHO_URL", local.url(kIpEchoPath).toString().toUtf8());
        qputenv("ZELMO_BACKEND_URL", local.baseUrl().toString().toUtf8());
    }

    VlessConfig endpoint() const {
        VlessConfig config;
        config.id = QString::fromLatin1(kUserId);
        config.address = QStringLiteral("127.0.0.1");
        config.port = vless.port();
        config.network = QStringLiteral("tcp");
        config.security = QStringLiteral("none");
        return config;
    }

    QTemporaryDir root;
    bool ready = false;
    LocalService local;
    VlessRelay vless{QString::fromLatin1(kUserId)};
};

TunnelBench &bench() {
    static TunnelBench instance;
    return instance;
}

// Records the statuses one service emits.
struct StatusLog {
    explicit StatusLog(WindowsVpnService &service) {
        QObject::connect(&service, &WindowsVpnService::statusStream, &service,
                         [this](VpnStatus status) { statuses.append(status); });
    }
    bool waitFor(VpnStatus status, int times, int timeoutMs = 20000) {
        return test::waitUntil([&] { return statuses.count(status) >= times; }, timeoutMs);
    }
    QList<VpnStatus> statuses;
};

// Processes whose command line names this run's temporary folder: the engines started here.
int engineProcesses() {
    const QByteArray marker = qgetenv("TEMP");
    return process_table::countRunning(
        [&](const QByteArray &commandLine) { return commandLine.contains(marker); });
}

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

bool listening(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(300);
    socket.abort();
    return connected;
}

// Lets queued deletions, late process ends and log writes in flight settle before counting.
void settle() {
    test::runFor(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Time from connect until "connected", at the real readiness tick (800 ms): what a user waits.
void BM_ConnectLatency(benchmark::State &state) {
    TunnelBench &environment = bench();
    if (!environment.ready) {
        state.SkipWithError("the stand-in engines could not be installed");
        return;
    }
    for (auto _ : state) {
        WindowsVpnService service;
        StatusLog log(service);
        QElapsedTimer clock;
        clock.start();
        // connect returns once both engines run and the readiness poll is armed: the
        // validations and the engine start, which with the first tick make the floor.
        test::waitFor(service.connect(environment.endpoint(), SplitTunnelConfig()));
        const qint64 enginesUpNs = clock.nsecsElapsed();
        if (!log.waitFor(VpnStatus::connected, 1)) {
            state.SkipWithError("the tunnel did not come up");
            break;
        }
        const qint64 connectedNs = clock.nsecsElapsed();
        state.SetIterationTime(double(connectedNs) / 1e9);
        const double floorNs = double(enginesUpNs) + double(kFirstTickMs) * 1e6;
        state.counters["engines_up_ms"] = double(enginesUpNs) / 1e6;
        state.counters["floor_ms"] = floorNs / 1e6;
        state.counters["x_floor"] = double(connectedNs) / floorNs;
        test::waitFor(service.disconnect());
    }
}
BENCHMARK(BM_ConnectLatency)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

// 200 cycles of connect, then in turn a user disconnect, sing-box killed, Xray killed; then what
// is left over is counted.
void BM_TunnelSoak(benchmark::State &state) {
    constexpr int kCycles = 200;
    TunnelBench &environment = bench();
    if (!environment.ready) {
        state.SkipWithError("the stand-in engines could not be installed");
        return;
    }
    for (auto _ : state) {
        // One tunnel first, so that what the process sets up once (thread pools, TLS, name
        // lookups) is not counted as a leak.
        {
            WindowsVpnService warmUp;
            StatusLog log(warmUp);
            test::waitFor(warmUp.connect(environment.endpoint(), SplitTunnelConfig()));
            log.waitFor(VpnStatus::connected, 1);
            test::waitFor(warmUp.disconnect());
        }
        settle();
        const int descriptorsBefore = openDescriptors();
        int failures = 0;
        {
            WindowsVpnService service;
            // Faster than the real 800 ms, slow enough that the probes never crowd the event loop.
            service.setReadinessPollIntervalForTesting(std::chrono::milliseconds(300));
            StatusLog log(service);
            for (int cycle = 0; cycle < kCycles; ++cycle) {
                const int connected = log.statuses.count(VpnStatus::connected);
                test::waitFor(service.connect(environment.endpoint(), SplitTunnelConfig()));
                if (!log.waitFor(VpnStatus::connected, connected + 1)) {
                    ++failures;
                    continue;
                }
                const int errors = log.statuses.count(VpnStatus::error);
                switch (cycle % 3) {
                case 0:
                    test::waitFor(service.disconnect());
                    break;
                case 1:
                case 2: {
                    const std::optional<qint64> pid =
                        process_table::pidInFile(cycle % 3 == 1 ? WindowsVpnService::_tunPidFilePath()
                                                                : WindowsVpnService::_xrayPidFilePath());
                    if (!pid || ::kill(pid_t(*pid), SIGKILL) != 0 ||
                        !log.waitFor(VpnStatus::error, errors + 1))
                        ++failures;
                    break;
                }
                }
            }
            service.dispose();
        }
        settle();
        const int leftoverEngines = engineProcesses();
        const int leftoverPidFiles = int(QFile::exists(WindowsVpnService::_xrayPidFilePath())) +
                                     int(QFile::exists(WindowsVpnService::_tunPidFilePath()));
        const int leftoverListeners = int(listening(2080)) + int(listening(2081));
        const int leakedDescriptors = openDescriptors() - descriptorsBefore;
        state.counters["cycles"] = kCycles;
        state.counters["failed_cycles"] = failures;
        state.counters["engine_processes"] = leftoverEngines;
        state.counters["pid_files"] = leftoverPidFiles;
        state.counters["listening_2080_2081"] = leftoverListeners;
        state.counters["leaked_fds"] = leakedDescriptors;
        std::printf("tunnel soak: %d cycles, %d failed; left over: %d engine processes, %d pid files, "
                    "%d listeners on 2080/2081, %d file descriptors\n",
                    kCycles, failures, leftoverEngines, leftoverPidFiles, leftoverListeners,
                    leakedDescriptors);
    }
}
BENCHMARK(BM_TunnelSoak)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
