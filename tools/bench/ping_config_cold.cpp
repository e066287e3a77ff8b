// Builds the latency engine's configuration once, for the number of endpoints given, in a process
// that has built nothing before, and prints the milliseconds the build took and the fresh memory
// pages it touched (minor page faults): the cold figures of the ping configuration benchmark, which
// starts this program.
#include "ping_config_input.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    const int count = argc == 2 ? std::atoi(argv[1]) : 0;
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s ENDPOINTS\n", argv[0]);
        return 2;
    }
    const ping_config_input::Input input = ping_config_input::make(count);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto begin = std::chrono::steady_clock::now();
    const QString text = XrayPingConfigBuilder::build(input.endpoints, input.ports);
    const auto end = std::chrono::steady_clock::now();
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    if (text.isEmpty())
        return 1;
    std::printf("%.3f %ld\n", std::chrono::duration<double, std::milli>(end - begin).count(),
                after.ru_minflt - before.ru_minflt);
    return 0;
}
