// Google Benchmark's main for the home page's benchmarks, with the application object the app's
// widgets need (the guarded one of the Linux host, reporting through the tests' messenger).
#include "home_connect_bench.h"
#include "host/linux/guarded_application.h"
#include "support/app/fake_host.h"
#include "ui/app_fonts.h"

#include <benchmark/benchmark.h>

#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication app(argc, argv, &appTestMessenger());
    AppFonts::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    releaseHomeConnectRig();
    // As the test programs do: work started in the background may still run on other threads,
    // which exit-time destructors would race with.
    QThreadPool::globalInstance()->waitForDone(5000);
    std::fflush(stdout);
    std::_Exit(0);
}
