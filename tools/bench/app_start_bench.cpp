// Goals: process start → the app's first frame (the splash, offscreen) within 400 ms, and the
// app's resident memory after that frame within 80 MB. Each iteration starts a fresh process that
// loads data/app.so the way the hosts do.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

void AppStart_FirstFrame(benchmark::State &state) {
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"APPDATA", "LOCALAPPDATA", "TEMP", "HOME"})
        environment.insert(QString::fromLatin1(name), home.path());
    double residentMb = 0;
    for (auto _ : state) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        probe.start(QStringLiteral(ZELMO_BIN_DIR "/zelmo_app_start_probe"),
                    {QStringLiteral(ZELMO_BIN_DIR "/data/app.so")});
        if (!probe.waitForReadyRead(20000)) {
            state.SkipWithError("the probe reported no first frame");
            break;
        }
        const double elapsedMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const QByteArray line = probe.readAll().trimmed();
        probe.waitForFinished(5000);
        if (!line.startsWith("first-frame ")) {
            state.SkipWithError("unexpected probe output");
            break;
        }
        residentMb = line.mid(12).toDouble() / 1024.0;
        state.SetIterationTime(elapsedMs / 1000.0);
    }
    state.counters["rss_MB"] = residentMb;
}

} // namespace

BENCHMARK(AppStart_FirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
