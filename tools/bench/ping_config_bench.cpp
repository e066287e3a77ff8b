// Goal: the latency engine's configuration for 1,000 endpoints is built in at most 20 ms in a cold
// process, one that has built nothing before (there fresh memory pages cost most). Sizes of 100,
// 1,000 and 10,000 endpoints show how the time per endpoint grows.
//
// The cold figure is the median over fresh processes of zelmo_ping_config_cold; the steady figure
// is Google Benchmark's own loop in this process.
#include "ping_config_input.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr double kColdGoalMs = 20;
constexpr int kGoalEndpoints = 1000;
// Fresh processes per size; the median, so one that lands on a busy core does not decide.
constexpr int kColdRuns = 7;

// Milliseconds of one build in a fresh process; none when the program did not report.
std::optional<double> coldBuildMs(int count) {
    QProcess program;
    program.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zelmo_ping_config_cold")),
        {QString::number(count)});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit ||
        program.exitCode() != 0)
        return std::nullopt;
    bool ok = false;
    const double ms = program.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(ms) : std::nullopt;
}

// Measured once per size: Google Benchmark calls the benchmark more than once to find its
// iteration count.
std::optional<double> coldMedianMs(int count) {
    static QMap<int, std::optional<double>> measured;
    if (const auto found = measured.constFind(count); found != measured.cend())
        return *found;
    std::vector<double> runs;
    for (int i = 0; i < kColdRuns; ++i) {
        if (const std::optional<double> ms = coldBuildMs(count))
            runs.push_back(*ms);
    }
    std::optional<double> median;
    if (runs.size() == size_t(kColdRuns)) {
        std::sort(runs.begin(), runs.end());
        median = runs[kColdRuns / 2];
        std::printf("ping configuration, %5d endpoints: cold %7.2f ms (%5.2f us per endpoint; fresh "
                    "processes %.2f .. %.2f ms)%s\n",
                    count, *median, *median * 1000 / count, runs.front(), runs.back(),
                    count == kGoalEndpoints
                        ? (*median <= kColdGoalMs ? "; goal <= 20 ms met" : "; goal <= 20 ms MISSED")
                        : "");
    }
    measured.insert(count, median);
    return median;
}

void BM_PingConfigBuild(benchmark::State &state) {
    const int count = int(state.range(0));
    const std::optional<double> coldMs = coldMedianMs(count);
    if (!coldMs) {
        state.SkipWithError("zelmo_ping_config_cold did not report");
        return;
    }
    const ping_config_input::Input input = ping_config_input::make(count);
    for (auto _ : state) {
        const QString text = XrayPingConfigBuilder::build(input.endpoints, input.ports);
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["cold_ms"] = *coldMs;
    state.counters["cold_us_per_endpoint"] = *coldMs * 1000 / count;
    // Seconds per endpoint in the steady loop.
    state.counters["per_endpoint"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (count == kGoalEndpoints)
        state.counters["goal_met"] = *coldMs <= kColdGoalMs ? 1 : 0;
}
BENCHMARK(BM_PingConfigBuild)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
