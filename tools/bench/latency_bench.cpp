// Goals of the latency engine and the real-delay measurement, on loopback with the stand-in Xray,
// a VLESS relay and the local service's HTTP-204 endpoint:
// - accuracy: with a delay injected at the endpoint (0, 20, 50, 200 ms), the median of the
//   measured delays lies within 2 ms of it;
// - sweep cost: starting the engine for 100 endpoints and measuring each costs at most 1.1 times
//   the floor: the engine start, plus per server its two samples and the 100 ms pause. A first
//   sample's cost is calibrated on every server, timed to the microsecond.
#include "core/vpn/engine_preparation.h"
#include "core/vpn/ping_service.h"
#include "local_service/local_service.h"
#include "support/vless_relay.h"
#include "support/wait_for.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString kUserId = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double microsecondsSince(Clock::time_point start) {
    return double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
}

// Everything a measurement goes through, in folders of its own: the endpoint, the relay playing
// every server, and the engine found where a shipped copy would be.
class LatencyRig {
public:
    LatencyRig() {
        for (const char *name : {"TEMP", "TMP", "LOCALAPPDATA", "ZELMO_TEST_CA_FILE", "ZELMO_HTTP_204_URL"})
            _saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("TEMP", _folder.filePath(QStringLiteral("temp")).toUtf8());
        qputenv("TMP", _folder.filePath(QStringLiteral("temp")).toUtf8());
        qputenv("LOCALAPPDATA", _folder.filePath(QStringLiteral("localappdata")).toUtf8());
        service.start();
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        qputenv("ZELMO_HTTP_204_URL", service.baseUrl().toString().toUtf8());
        EnginePreparation::setShippedEnginesDirForTesting(QStringLiteral(ZELMO_TEST_BIN_DIR));
    }
    ~LatencyRig() {
        ping.dispose();
        EnginePreparation::setShippedEnginesDirForTesting({});
        for (const Saved &saved : _saved) {
            if (saved.set)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

    PingEndpoints endpoints(int count) const {
        PingEndpoints list;
        for (int i = 0; i < count; ++i) {
            VlessConfig config;
            config.id = kUserId;
            config.address = QStringLiteral("127.0.0.1");
            config.port = relay.port();
            config.network = QStringLiteral("tcp");
            config.security = QStringLiteral("none");
            list.append({QStringLiteral("server-%1").arg(i), config});
        }
        return list;
    }

    // The engine's start for the endpoints, in milliseconds; negative when it did not start.
    double start(int count) {
        const auto begin = Clock::now();
        test::waitFor(ping.ensureRunning(endpoints(count)));
        return ping.isRunning() ? millisecondsSince(begin) : -1;
    }

    std::optional<int> measure(int index) {
        return test::waitFor(ping.measureBest(QStringLiteral("server-%1").arg(index)));
    }

    LocalService service;
    VlessRelay relay{kUserId};
    PingService ping;

private:
    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    QTemporaryDir _folder;
    std::vector<Saved> _saved;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_RealDelayAccuracy(benchmark::State &state) {
    constexpr int kSamples = 9;
    const std::vector<int> injected = {0, 20, 50, 200};
    LatencyRig rig;
    if (rig.start(1) < 0) {
        state.SkipWithError("the stand-in engine did not start");
        return;
    }
    std::vector<double> medians;
    for (auto _ : state) {
        medians.clear();
        for (const int delay : injected) {
            rig.service.clearFaults();
            if (delay > 0)
                rig.service.injectFault(QStringLiteral("/generate_204"), Fault::delay(delay), 0);
            std::vector<double> measured;
            for (int i = 0; i < kSamples; ++i) {
                const std::optional<int> value = rig.measure(0);
                if (value)
                    measured.push_back(*value);
            }
            if (measured.size() != size_t(kSamples)) {
                state.SkipWithError("a measurement gave none");
                return;
            }
            medians.push_back(median(measured));
        }
    }
    std::printf("\n  injected ms | median ms | error ms | within 2 ms\n");
    bool allWithin = true;
    for (size_t i = 0; i < injected.size(); ++i) {
        const double error = medians[i] - injected[i];
        const bool within = std::abs(error) <= 2.0;
        allWithin = allWithin && within;
        std::printf("  %11d | %9.1f | %+8.1f | %s\n", injected[i], medians[i], error, within ? "yes" : "NO");
        state.counters["err_" + std::to_string(injected[i]) + "ms"] = error;
    }
    std::printf("\n");
    state.counters["goal_met"] = allWithin ? 1 : 0;
}
BENCHMARK(BM_RealDelayAccuracy)
    ->Name("Latency/RealDelayAccuracy")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_LatencySweepCost(benchmark::State &state) {
    constexpr int kServers = 100;
    constexpr double kGapMs = 100;
    LatencyRig rig;
    double startMs = 0;
    double sweepMs = 0;
    double firstSampleMs = 0;
    double secondSamplesMs = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        startMs = rig.start(kServers);
        if (startMs < 0) {
            state.SkipWithError("the stand-in engine did not start");
            return;
        }
        secondSamplesMs = 0;
        for (int i = 0; i < kServers; ++i) {
            const std::optional<int> best = rig.measure(i);
            if (!best) {
                state.SkipWithError("a server gave no delay");
                return;
            }
            // Over the kept-alive connection: the smaller sample is the second.
            secondSamplesMs += *best;
        }
        sweepMs = millisecondsSince(begin);

        // What a first sample costs (connection, CONNECT, TLS, request) on every server: an
        // endpoint that closes after one answer leaves a measurement its first sample alone, which
        // is timed here to the microsecond (the reported delay has whole milliseconds).
        state.PauseTiming();
        rig.service.http204().closeConnection = true;
        double calibratedUs = 0;
        bool allAnswered = true;
        for (int i = 0; i < kServers; ++i) {
            const auto sampleStart = Clock::now();
            allAnswered = rig.measure(i).has_value() && allAnswered;
            calibratedUs += microsecondsSince(sampleStart);
        }
        rig.service.http204().closeConnection = false;
        if (!allAnswered) {
            state.SkipWithError("a server gave no first sample");
            return;
        }
        firstSampleMs = calibratedUs / kServers / 1000;
        state.ResumeTiming();
    }
    const double floorMs = startMs + kServers * (firstSampleMs + kGapMs) + secondSamplesMs;
    const double ratio = sweepMs / floorMs;
    std::printf(
        "\n  sweep of %d servers: %.0f ms; floor %.0f ms (engine start %.0f ms, first sample %.3f ms, "
        "second samples %.0f ms in all, pauses %.0f ms); ratio %.3f (goal <= 1.1)\n\n",
        kServers, sweepMs, floorMs, startMs, firstSampleMs, secondSamplesMs, kServers * kGapMs, ratio);
    state.counters["sweep_ms"] = sweepMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = ratio;
    state.counters["goal_met"] = ratio <= 1.1 ? 1 : 0;
}
BENCHMARK(BM_LatencySweepCost)->Name("Latency/SweepCost")->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
