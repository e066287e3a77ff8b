// Goal: the latency engine's configuration for 10,000 endpoints, with a free loopback port found
// for each of them, is ready in at most 100 ms, and the time grows in step with the endpoints.
// Sizes of 1,000 and 10,000 show how it grows. Each figure is the median over repetitions of the
// step as the engine's start runs it: the free ports, the key-to-port table, the configuration.
#include "core/vpn/ping_service.h"
#include "core/vpn/xray_ping_config_builder.h"
#include "ping_config_input.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr double kGoalMs = 100;
constexpr int kGoalEndpoints = 10000;
constexpr int kRepetitions = 9;

double processCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Step {
    double ms = 0;
    double cpuMs = 0;
    double portsMs = 0;
};

Step runStep(const PingEndpoints &endpoints) {
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuMs();
    const QList<int> ports = PingService::_findFreePorts(int(endpoints.size()));
    const double portsMs = double(clock.nsecsElapsed()) / 1e6;
    QHash<QString, int> portOf;
    portOf.reserve(endpoints.size());
    for (qsizetype i = 0; i < endpoints.size(); ++i)
        portOf.insert(endpoints[i].first, ports[i]);
    const QByteArray text = XrayPingConfigBuilder::buildUtf8(endpoints, portOf);
    benchmark::DoNotOptimize(text.constData());
    return {double(clock.nsecsElapsed()) / 1e6, processCpuMs() - cpuBefore, portsMs};
}

void BM_PingConfigWithPorts(benchmark::State &state) {
    const int count = int(state.range(0));
    const PingEndpoints endpoints = ping_config_input::make(count).endpoints;
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> ports;
    for (auto _ : state) {
        for (int i = 0; i < kRepetitions; ++i) {
            const Step step = runStep(endpoints);
            wall.push_back(step.ms);
            cpu.push_back(step.cpuMs);
            ports.push_back(step.portsMs);
        }
    }
    const double ms = medianOf(wall);
    std::printf("ping configuration with free ports, %5d endpoints: %8.2f ms (%.2f us per endpoint; the "
                "ports %.2f ms), %8.2f ms of the process's CPU%s\n",
                count, ms, ms * 1000 / count, medianOf(ports), medianOf(cpu),
                count == kGoalEndpoints ? (ms <= kGoalMs ? "; goal <= 100 ms met" : "; goal <= 100 ms MISSED")
                                        : "");
    state.counters["ms"] = ms;
    state.counters["cpu_ms"] = medianOf(cpu);
    state.counters["ports_ms"] = medianOf(ports);
    state.counters["us_per_endpoint"] = ms * 1000 / count;
    if (count == kGoalEndpoints)
        state.counters["goal_met"] = ms <= kGoalMs ? 1 : 0;
}
BENCHMARK(BM_PingConfigWithPorts)
    ->Name("Latency/PingConfigWithPorts")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
