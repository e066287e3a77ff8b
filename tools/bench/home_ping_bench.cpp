// Goal of the home screen's latency controller: a sweep of 100 servers through
// ServerPingController (subscription fetch, pairing, engine start, the measurements, the stored
// check time) costs at most 1.1 times the floor of the latency engine's own sweep, measured here
// the same way on the same rig: the engine start for 100 endpoints, plus per server its first
// sample (connection, CONNECT, TLS, request) and the 100 ms pause, plus its second sample.
#include "core/storage/token_storage.h"
#include "core/vpn/engine_preparation.h"
#include "core/vpn/ping_service.h"
#include "features/home/server_ping_controller.h"
#include "local_service/local_service.h"
#include "support/test_dpapi_channel.h"
#include "support/vless_relay.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kServers = 100;
// Both the relay and each endpoint are built with this id, so the links and the relay agree on the
// user.
const QString kUser = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Pads the id to three digits: 7 gives "Node 007", 100 gives "Node 100". The server list and the
// links' remarks both take their text from here, so the two agree name for name.
QString remarkOf(int id) {
    return QStringLiteral("Node %1").arg(id, 3, 10, QLatin1Char('0'));
}

// Folders, the local service as backend, subscription and HTTP-204 endpoint, a relay playing every
// server, and the stand-in engine where a shipped copy would be; the environment comes back after.
class HomePingRig {
public:
    HomePingRig() {
        // Saved before anything is overwritten, because the destructor restores from this list. A
        // variable changed below but absent here would stay changed after the rig is gone.
        for (const char *name : {"TEMP", "TMP", "APPDATA", "LOCALAPPDATA", "ZELMO_TEST_CA_FILE",
                                 "ZELMO_HTTP_204_URL", "ZELMO_BACKEND_URL"})
            _saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        for (const char *name : {"TEMP", "TMP", "APPDATA", "LOCALAPPDATA"})
            qputenv(name, _folder.filePath(QString::fromLatin1(name).toLower()).toUtf8());
        // The service starts before its certificate file and base URL are read into the
        // environment.
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        qputenv("ZELMO_HTTP_204_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        EnginePreparation::setShippedEnginesDirForTesting(QStringLiteral(ZELMO_TEST_BIN_DIR));
        const BackendState::TokenPair tokens = service.backend().issueTokens(service.backend().demoAccount());
        test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));

        QStringList links;
        for (int id = 1; id <= kServers; ++id) {
            const VlessConfig config = endpoint(id);
            // For id 7 the link ends in "#Node%20007". All four values go into one arg call, which
            // replaces the markers in a single pass, so the "%20" of an encoded remark is not
            // taken for a marker.
            links.append(QStringLiteral("vless://%1@%2:%3?type=tcp&security=none#%4")
                             .arg(config.id, config.address, QString::number(config.port),
                                  QString::fromLatin1(QUrl::toPercentEncoding(config.remark))));
            Server server;
            server.id = id;
            server.name = remarkOf(id);
            servers.append(server);
        }
        const QByteArray body = links.join(QLatin1Char('\n')).toUtf8();
        // The handler captures the body by value because the local one ends with the constructor.
        // Whatever id is asked for, the answer is the same list of links.
        service.addRoute("GET", QStringLiteral("/sub/:id"), [body](const LocalRequest &) {
            return LocalResponse::raw(200, body, "text/plain");
        });
    }
    ~HomePingRig() {
        EnginePreparation::setShippedEnginesDirForTesting({});
        for (const Saved &saved : _saved) {
            // A variable that was not set before is removed again rather than left behind as an
            // empty one.
            if (saved.set)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

    // The endpoints differ only in their remark: all share the loopback address and the relay's
    // one port.
    VlessConfig endpoint(int id) const {
        VlessConfig config;
        config.id = kUser;
        config.address = QStringLiteral("127.0.0.1");
        config.port = relay.port();
        config.network = QStringLiteral("tcp");
        config.security = QStringLiteral("none");
        config.remark = remarkOf(id);
        return config;
    }

    TestDpapiChannel channel;
    LocalService service;
    // Members are built before the constructor's body runs, so endpoint() can already read the
    // relay's port there.
    VlessRelay relay{kUser};
    QList<Server> servers;

private:
    struct Saved {
        const char *name;
        QByteArray value;
        // qgetenv gives an empty array both for an unset variable and for an empty one; this flag
        // tells them apart.
        bool set;
    };
    QTemporaryDir _folder;
    std::vector<Saved> _saved;
};

// The units differ: firstSampleMs is an average for one server, while secondSamplesMs is already
// the sum over all servers.
struct Floor {
    double startMs = 0;
    double firstSampleMs = 0;
    double secondSamplesMs = 0;
    // With a start of 500 ms, a first sample of 20 ms and second samples of 800 ms in all, this
    // gives 500 + 100 * 120 + 800 = 13300 ms.
    double totalMs() const { return startMs + kServers * (firstSampleMs + 100.0) + secondSamplesMs; }
};

// The latency engine's own sweep on the rig; none when the engine or a measurement failed.
std::optional<Floor> measureFloor(HomePingRig &rig) {
    constexpr int kCalibrated = 10;
    PingService ping;
    PingEndpoints endpoints;
    for (int id = 1; id <= kServers; ++id)
        endpoints.append({ServerPingController::_tagFor(id), rig.endpoint(id)});
    Floor floor;
    const auto begin = Clock::now();
    test::waitFor(ping.ensureRunning(endpoints));
    if (!ping.isRunning())
        return std::nullopt;
    floor.startMs = msSince(begin);
    for (int id = 1; id <= kServers; ++id) {
        // Each measurement is waited for before the next begins, so the samples never overlap and
        // can be summed.
        const std::optional<int> best = test::waitFor(ping.measureBest(ServerPingController::_tagFor(id)));
        if (!best)
            return std::nullopt;
        floor.secondSamplesMs += *best;
    }
    // An endpoint that closes after each answer leaves the first sample alone to be reported.
    rig.service.http204().closeConnection = true;
    double calibrated = 0;
    for (int id = 1; id <= kCalibrated; ++id)
        calibrated += test::waitFor(ping.measureBest(ServerPingController::_tagFor(id))).value_or(0);
    // The controller's sweep uses the same service afterwards, so the endpoint must keep
    // connections open again by then.
    rig.service.http204().closeConnection = false;
    floor.firstSampleMs = calibrated / kCalibrated;
    ping.dispose();
    return floor;
}

void BM_HomePingSweep(benchmark::State &state) {
    HomePingRig rig;
    std::optional<Floor> floor;
    double sweepMs = 0;
    for (auto _ : state) {
        // The floor is measured with the benchmark's timer paused, so the reported time leaves it
        // out. The ratio does not depend on that timer; it comes from the clocks read here and in
        // measureFloor.
        state.PauseTiming();
        floor = measureFloor(rig);
        state.ResumeTiming();
        if (!floor) {
            state.SkipWithError("the latency engine's own sweep failed");
            return;
        }
        ServerPingController controller;
        // Waited for before the clock starts, so loading the stored times is not counted in the
        // sweep.
        test::waitFor(controller._restoreActivityTimes());
        const auto begin = Clock::now();
        controller.start(rig.servers);
        // Gives up after ten minutes.
        if (!test::waitUntil([&] { return !controller.checking(); }, 600000)) {
            state.SkipWithError("the sweep did not end");
            return;
        }
        sweepMs = msSince(begin);
        // Only entries that hold a latency count. A sweep with unmeasured servers is rejected
        // below, since its time could not be compared with a floor covering all of them.
        int measured = 0;
        for (const auto &[id, ms] : controller.pings())
            measured += ms ? 1 : 0;
        controller.dispose();
        if (measured != kServers) {
            state.SkipWithError("a server gave no latency");
            return;
        }
    }
    // Each failure above returns early, so the floor holds a value here. With a floor of 13300 ms,
    // the goal allows a sweep of up to 14630 ms.
    const double floorMs = floor->totalMs();
    const double ratio = sweepMs / floorMs;
    std::printf(
        "\n  controller sweep of %d servers: %.0f ms; engine floor %.0f ms (start %.0f ms, first sample "
        "%.1f ms, second samples %.0f ms in all, pauses %.0f ms); ratio %.3f (goal <= 1.1)\n\n",
        kServers, sweepMs, floorMs, floor->startMs, floor->firstSampleMs, floor->secondSamplesMs,
        kServers * 100.0, ratio);
    state.counters["sweep_ms"] = sweepMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = ratio;
    // A missed goal shows up only as 0 here and in the printed ratio; it does not make the
    // benchmark fail.
    state.counters["goal_met"] = ratio <= 1.1 ? 1 : 0;
}
// One iteration, because each pass overwrites the floor and the sweep time, and the report after
// the loop describes just the last.
BENCHMARK(BM_HomePingSweep)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
