// Goal: a sweep's set-up, every server of the list matched to its endpoint of the subscription,
// grows in step with them: from 1,000 servers and 1,000 endpoints to 10,000 and 10,000 it takes
// at most 15 times as long (in step would be 10 times; matching every server against every
// endpoint, 100 times). Half of the servers are found by their port, the others by their country
// or name, and one in six is found by nothing (each rule tried to its end). Figures are the
// median of the benchmark's repetitions, in CPU time of the thread.
#include "core/vpn/subscription_service.h"

#include <benchmark/benchmark.h>

#include <QMap>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr double kGrowthGoal = 15;
constexpr int kCountries = 60;
// Countries from this one on have no endpoint.
constexpr int kCountriesServed = 50;

QString countryName(int k) {
    return QStringLiteral("Country %1land").arg(QChar(u'A' + k % 26)) + QString::number(k);
}

QList<VlessConfig> endpoints(int count) {
    QList<VlessConfig> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        VlessConfig config;
        config.id = QStringLiteral("id");
        config.address = QStringLiteral("node%1.example.net").arg(i);
        config.port = 20000 + i;
        config.remark = countryName(i % kCountriesServed) + QStringLiteral(" City %1").arg(i);
        list.append(config);
    }
    return list;
}

QList<Server> servers(int count) {
    QList<Server> list;
    list.reserve(count);
    for (int j = 0; j < count; ++j) {
        Server server;
        server.id = j;
        server.country = countryName(j % kCountries);
        server.name = QStringLiteral("Town %1").arg(j);
        server.countryCode = QStringLiteral("q%1").arg(j % kCountries);
        if (j % 2 == 0)
            server.port = 20000 + j;
        list.append(server);
    }
    return list;
}

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void BM_FindForServers(benchmark::State &state) {
    static QMap<int, double> measured;
    const int count = int(state.range(0));
    const QList<VlessConfig> configs = endpoints(count);
    const QList<Server> list = servers(count);
    std::vector<double> cpu;
    qsizetype matched = 0;
    for (auto _ : state) {
        const double before = threadCpuMs();
        const QList<std::optional<VlessConfig>> found = SubscriptionService::findForServers(configs, list);
        cpu.push_back(threadCpuMs() - before);
        matched = std::count_if(found.cbegin(), found.cend(), [](const auto &f) { return f.has_value(); });
    }
    std::sort(cpu.begin(), cpu.end());
    const double ms = cpu[cpu.size() / 2];
    measured.insert(count, ms);
    state.counters["cpu_ms"] = ms;
    state.counters["matched"] = double(matched);
    std::printf("sweep set-up, %5d servers and %5d endpoints: %8.2f ms of CPU, %.2f us per server\n", count,
                count, ms, ms * 1000 / count);
    if (measured.contains(1000) && measured.contains(10000) && count == 10000) {
        const double growth = measured[10000] / measured[1000];
        std::printf("sweep set-up grows x%.1f for x10 the servers and endpoints; goal <= x%.0f %s\n", growth,
                    kGrowthGoal, growth <= kGrowthGoal ? "met" : "MISSED");
        state.counters["growth"] = growth;
        state.counters["goal_met"] = growth <= kGrowthGoal ? 1 : 0;
    }
}
BENCHMARK(BM_FindForServers)
    ->Name("Subscription/FindForServers")
    ->Arg(1000)
    ->Arg(10000)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

} // namespace
