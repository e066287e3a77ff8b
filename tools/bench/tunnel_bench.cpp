// The tunnel through the two stand-in engines, a VLESS server played in-process and the local
// service as the IP-echo service, all on loopback and in temporary folders of this run.
//
// Goals: a connect is up (the readiness probe through the tunnel passed) within twice the floor,
// what the engines themselves need plus one probe, measured in the same run with the same files
// and configurations (EngineFloor): their validations, each one's start until it listens, and one
// probe through the running tunnel; and 200 cycles of connect / disconnect / engine killed leave
// nothing behind: no engine process, no pid file, nothing listening on 2080, 2081 or 9090, no
// file descriptor.
// Uses the tunnel's fixed ports: do not run while tunnel tests run.
#include "bench_environment.h"
#include "core/vpn/windows_vpn_service.h"
#include "engine_floor.h"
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
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr const char *kUserId = "b831381d-6324-4d53-ad4f-8cda48b30811";
constexpr double kGoalRatio = 2.0;
constexpr int kConnectRepetitions = 20;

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

    VlessConfig endpoint() const { return vless.endpoint(); }

    QTemporaryDir root;
    bool ready = false;
    LocalService local;
    VlessRelay vless{QString::fromLatin1(kUserId)};
};

TunnelBench &bench() {
    static TunnelBench instance;
    return instance;
}

// Records the statuses one service emits, and when each arrived: a poll for them would add its
// own interval to what is measured.
struct StatusLog {
    explicit StatusLog(WindowsVpnService &service) {
        clock.start();
        QObject::connect(&service, &WindowsVpnService::statusStream, &service, [this](VpnStatus status) {
            statuses.append(status);
            arrivedNs.append(clock.nsecsElapsed());
        });
    }
    bool waitFor(VpnStatus status, int times, int timeoutMs = 20000) {
        return test::waitUntil([&] { return statuses.count(status) >= times; }, timeoutMs);
    }
    // Nanoseconds on `clock` at which the status first arrived; -1 when it has not.
    qint64 firstArrivalNs(VpnStatus status) const {
        const qsizetype index = statuses.indexOf(status);
        return index < 0 ? -1 : arrivedNs[index];
    }
    QElapsedTimer clock;
    QList<VpnStatus> statuses;
    QList<qint64> arrivedNs;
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

// Lets queued deletions, late process ends, log writes and background work in flight end
// before counting.
void settle() {
    test::runFor(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThreadPool::globalInstance()->waitForDone(10000);
}

// Every repetition's figures; their medians are printed after the last one.
struct ConnectRuns {
    std::vector<double> connectMs, floorMs, ratio, appMs, validationsMs, listenMs, probeMs;
};

// Time from connect until "connected" against the floor measured right after it with the files
// and configurations this connect wrote. The app's share is what is left: engine verification,
// configurations, process handling, and the waits between the engines' steps and the probes.
void BM_TunnelConnect(benchmark::State &state) {
    static ConnectRuns runs;
    TunnelBench &environment = bench();
    if (!environment.ready) {
        state.SkipWithError("the stand-in engines could not be installed");
        return;
    }
    for (auto _ : state) {
        double connectMs = 0;
        {
            WindowsVpnService service;
            StatusLog log(service);
            test::waitFor(service.connect(environment.endpoint(), SplitTunnelConfig()));
            if (!log.waitFor(VpnStatus::connected, 1)) {
                state.SkipWithError("the tunnel did not come up");
                break;
            }
            connectMs = double(log.firstArrivalNs(VpnStatus::connected)) / 1e6;
            test::waitFor(service.disconnect());
        }
        const QDir folder(WindowsVpnService::_tempDir());
        const std::optional<EngineFloor> engines = EngineFloor::measure(
            installed_engines::xrayPath(), installed_engines::singboxPath(),
            folder.filePath(QStringLiteral("xray_config.json")),
            folder.filePath(QStringLiteral("tunnel_config.json")), environment.local.url(kIpEchoPath));
        if (!engines) {
            state.SkipWithError("the engines alone did not come up");
            break;
        }
        const double floorMs = engines->floorMs();
        const double validationsMs = engines->xrayValidationMs + engines->singboxValidationMs;
        const double listenMs = engines->xrayListenMs + engines->singboxListenMs;
        state.SetIterationTime(connectMs / 1e3);
        state.counters["floor_ms"] = floorMs;
        state.counters["x_floor"] = connectMs / floorMs;
        state.counters["app_ms"] = connectMs - floorMs;
        state.counters["validations_ms"] = validationsMs;
        state.counters["listen_ms"] = listenMs;
        state.counters["probe_ms"] = engines->probeMs;
        runs.connectMs.push_back(connectMs);
        runs.floorMs.push_back(floorMs);
        runs.ratio.push_back(connectMs / floorMs);
        runs.appMs.push_back(connectMs - floorMs);
        runs.validationsMs.push_back(validationsMs);
        runs.listenMs.push_back(listenMs);
        runs.probeMs.push_back(engines->probeMs);
    }
    if (runs.ratio.size() == size_t(kConnectRepetitions)) {
        const double ratio = median(runs.ratio);
        std::printf("\n  connect (medians of %d): %.1f ms; floor %.1f ms (validations %.1f ms + listening "
                    "%.1f ms + one probe %.1f ms); app's share %.1f ms\n"
                    "  connect / floor %.2f x (goal <= %.1f x: %s)\n\n",
                    kConnectRepetitions, median(runs.connectMs), median(runs.floorMs),
                    median(runs.validationsMs), median(runs.listenMs), median(runs.probeMs),
                    median(runs.appMs), ratio, kGoalRatio, ratio <= kGoalRatio ? "met" : "MISSED");
    }
}
BENCHMARK(BM_TunnelConnect)
    ->Name("Tunnel/Connect")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kConnectRepetitions)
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
        const int leftoverListeners = int(listening(2080)) + int(listening(2081)) + int(listening(9090));
        const int leakedDescriptors = openDescriptors() - descriptorsBefore;
        state.counters["cycles"] = kCycles;
        state.counters["failed_cycles"] = failures;
        state.counters["engine_processes"] = leftoverEngines;
        state.counters["pid_files"] = leftoverPidFiles;
        state.counters["listening_2080_2081_9090"] = leftoverListeners;
        state.counters["leaked_fds"] = leakedDescriptors;
        std::printf("tunnel soak: %d cycles, %d failed; left over: %d engine processes, %d pid files, "
                    "%d listeners on 2080/2081/9090, %d file descriptors\n",
                    kCycles, failures, leftoverEngines, leftoverPidFiles, leftoverListeners,
                    leakedDescriptors);
    }
}
BENCHMARK(BM_TunnelSoak)->Name("Tunnel/Soak")->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
