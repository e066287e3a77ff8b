// Goal: the latency engine's configuration for 1,000 endpoints is built in at most 20 ms in a cold
// process, one that has built nothing before (there fresh memory pages cost most). Sizes of 100,
// 1,000 and 10,000 endpoints show how the time per endpoint grows.
//
// The cold figures (time and fresh memory pages touched) are the median over fresh processes of
// zelmo_ping_config_cold; the steady figure is Google Benchmark's own loop in this process.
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

struct ColdBuild {
    double ms = 0;
    double pages = 0;
};

// One build in a fresh process: its milliseconds and the fresh pages it touched; none when the
// program did not report.
std::optional<ColdBuild> coldBuild(int count) {
    QProcess program;
    program.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("zelmo_ping_config_cold")),
        {QString::number(count)});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit ||
        program.exitCode() != 0)
        return std::nullopt;
    const QList<QByteArray> fields = program.readAllStandardOutput().simplified().split(' ');
    bool msRead = false;
    bool pagesRead = false;
    ColdBuild build;
    if (fields.size() == 2) {
        build.ms = fields[0].toDouble(&msRead);
        build.pages = fields[1].toDouble(&pagesRead);
    }
    return msRead && pagesRead ? std::optional<ColdBuild>(build) : std::nullopt;
}

// The median over fresh processes, measured once per size: Google Benchmark calls the benchmark
// more than once to find its iteration count.
std::optional<ColdBuild> coldMedian(int count) {
    static QMap<int, std::optional<ColdBuild>> measured;
    if (const auto found = measured.constFind(count); found != measured.cend())
        return *found;
    std::vector<ColdBuild> runs;
    for (int i = 0; i < kColdRuns; ++i) {
        if (const std::optional<ColdBuild> build = coldBuild(count))
            runs.push_back(*build);
    }
    std::optional<ColdBuild> median;
    if (runs.size() == size_t(kColdRuns)) {
        std::sort(runs.begin(), runs.end(),
                  [](const ColdBuild &a, const ColdBuild &b) { return a.ms < b.ms; });
        median = runs[kColdRuns / 2];
        std::printf("ping configuration, %5d endpoints: cold %7.2f ms, %5.2f us per endpoint, %6.0f fresh "
                    "pages (fresh processes %.2f .. %.2f ms)%s\n",
                    count, median->ms, median->ms * 1000 / count, median->pages, runs.front().ms,
                    runs.back().ms,
                    count == kGoalEndpoints
                        ? (median->ms <= kColdGoalMs ? "; goal <= 20 ms met" : "; goal <= 20 ms MISSED")
                        : "");
    }
    measured.insert(count, median);
    return median;
}

void BM_PingConfigBuild(benchmark::State &state) {
    const int count = int(state.range(0));
    const std::optional<ColdBuild> cold = coldMedian(count);
    if (!cold) {
        state.SkipWithError("zelmo_ping_config_cold did not report");
        return;
    }
    const ping_config_input::Input input = ping_config_input::make(count);
    for (auto _ : state) {
        const QString text = XrayPingConfigBuilder::build(input.endpoints, input.ports);
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["cold_ms"] = cold->ms;
    state.counters["cold_us_per_endpoint"] = cold->ms * 1000 / count;
    state.counters["cold_fresh_pages"] = cold->pages;
    // Seconds per endpoint in the steady loop.
    state.counters["per_endpoint"] = benchmark::Counter(
        double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (count == kGoalEndpoints)
        state.counters["goal_met"] = cold->ms <= kColdGoalMs ? 1 : 0;
}
BENCHMARK(BM_PingConfigBuild)
    ->Name("Latency/PingConfigBuild")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);

} // namespace
