// The dashboard's paint time per frame at 1200×720 while connected, offscreen, with the pulse
// running (goal: at most 4 ms a frame):
// - PulseFrame: what one frame of the home screen's pulse costs while connected: the next phase
//   handed to the map, then the repaint of what it made dirty (the spark's and the dots' small
//   areas of the map and what lies over them); ConnectingPulseFrame the same while connecting (the
//   band of the marching dashes); PulseFrame240 as PulseFrame with the 240 markers of a large
//   provider's servers;
// - WholePane: the whole pane painted into a picture (as after a theme change);
// - MetricsSecond: one second of a connected dashboard's new figures as the home screen hands them
//   over (the traffic sample, the connection clock's tick and, every third second, a ping), each
//   at a moment of its own, and whatever each makes dirty painted before the next arrives;
// - CameraFrame: the map alone while its camera glides, as it paints itself: the land is drawn
//   anew every frame, the card's rounded shape and border come from what the first frame made;
// - CameraFrameUncached: the same frames made from nothing each time, for comparison.
// Runs with its own application object: zelmo_dashboard_bench [benchmark flags].
#include "core/common/app_error.h"
#include "features/home/connection_clock.h"
#include "features/home/widgets/dashboard_map_card.h"
#include "features/home/widgets/dashboard_view.h"
#include "features/home/widgets/world_map_widget.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::vector<double> wave(int count, double base, double swing) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(base + swing * std::sin(i * 0.7));
    return values;
}

// A large provider's markers: four cities in each of sixty places spread over the map.
std::vector<ServerMarker> manyMarkers(int count) {
    std::vector<ServerMarker> markers;
    for (int i = 0; i < count; ++i) {
        const int place = i / 4;
        const int city = i % 4;
        const double latitude = -38 + (place * 37 % 100) + city * 0.7;
        const double longitude = -125 + (place * 71 % 275) + city * 0.9;
        markers.push_back({QStringLiteral("de"), ServerHealth(i % 3), latitude, longitude});
    }
    return markers;
}

DashboardViewModel connectedModel(VpnStatus status = VpnStatus::connected, int markerCount = 0) {
    Server server;
    server.country = QStringLiteral("Germany");
    server.countryCode = QStringLiteral("DE");
    UserProfile profile;
    profile.trafficUsedGb = 37.4;
    profile.trafficTotalGb = 100;
    std::vector<ServerMarker> markers;
    for (const char *code : {"de", "nl", "gb", "fr", "se", "ch", "at", "pl", "tr", "ae", "us", "ca",
                             "jp", "sg", "in", "au", "br", "za", "kr", "hk", "mx", "ru", "nz", "ir"})
        markers.push_back({QString::fromLatin1(code), ServerHealth::healthy, std::nullopt, std::nullopt});
    if (markerCount > 0)
        markers = manyMarkers(markerCount);
    std::vector<QuickAction> actions;
    for (const char *label :
         {"Speed Test", "IP Check", "DNS Leak Test", "Refresh IP", "Reconnect", "Export Logs"})
        actions.push_back({QStringLiteral("speedometer"), QString::fromLatin1(label), {}, false});
    return {.status = status,
            .server = server,
            .profile = profile,
            .stats = {.upload = 312'000, .download = 4'620'000},
            .connectionTime = QStringLiteral("01:24:37"),
            .downloadHistory = wave(30, 3.6e6, 1.2e6),
            .uploadHistory = wave(30, 2.6e5, 1.1e5),
            .pingHistory = wave(30, 86, 14),
            .ping = 86,
            .jitter = 12,
            .packetLoss = 0.0,
            .userLatitude = 35.69,
            .userLongitude = 51.39,
            .serverLatitude = 50.11,
            .serverLongitude = 8.68,
            .markers = markers,
            .killSwitch = true,
            .quickActions = actions,
            .latencyColour = [](std::optional<int>, const std::optional<QString> &) {
                return AppPalette::current().success;
            }};
}

// A dashboard on screen (offscreen), loaded and with its camera at rest.
struct Pane {
    DashboardView view;
    explicit Pane(VpnStatus status = VpnStatus::connected, int markerCount = 0) {
        view.resize(1200, 720);
        view.setModel(connectedModel(status, markerCount));
        view.show();
        WorldMapWidget *map = view.mapCard()->map();
        QElapsedTimer timer;
        timer.start();
        while ((!map->loaded() || map->cameraMoving()) && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!map->loaded())
            throw AppError(QStringLiteral("the world outline did not load"));
        spin(100);
    }
};

// Counts the paint events a widget receives, so the benchmark shows that its frames really paint.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// While the arc is drawn the pulse steps every 16 ms, a 188th of its 3 s cycle.
constexpr double kPulseStep = 16.0 / 3000;

void pulseFrames(benchmark::State &state, VpnStatus status, int markerCount = 0) {
    Pane pane(status, markerCount);
    WorldMapWidget *map = pane.view.mapCard()->map();
    PaintCounter counter;
    map->installEventFilter(&counter);
    double pulse = 0;
    for (auto _ : state) {
        pulse = std::fmod(pulse + kPulseStep, 1.0);
        map->setPulse(pulse);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    }
    state.counters["map_paints_per_frame"] =
        benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
}

void BM_DashboardPulseFrame(benchmark::State &state) {
    pulseFrames(state, VpnStatus::connected);
}
BENCHMARK(BM_DashboardPulseFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DashboardPulseFrame240(benchmark::State &state) {
    pulseFrames(state, VpnStatus::connected, 240);
}
BENCHMARK(BM_DashboardPulseFrame240)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DashboardConnectingPulseFrame(benchmark::State &state) {
    pulseFrames(state, VpnStatus::connecting);
}
BENCHMARK(BM_DashboardConnectingPulseFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DashboardWholePane(benchmark::State &state) {
    Pane pane;
    QImage picture(pane.view.size(), QImage::Format_ARGB32_Premultiplied);
    double pulse = 0;
    for (auto _ : state) {
        pulse = std::fmod(pulse + kPulseStep, 1.0);
        pane.view.setModel(connectedModel());
        pane.view.mapCard()->map()->setPulse(pulse);
        pane.view.render(&picture);
    }
}
BENCHMARK(BM_DashboardWholePane)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Moves a history on by one sample, as the home screen's rolling windows do.
void push(std::vector<double> &history, double value) {
    history.erase(history.begin());
    history.push_back(value);
}

void BM_DashboardMetricsSecond(benchmark::State &state) {
    Pane pane;
    MetricsStrip *strip = pane.view.metricsStrip();
    PaintCounter stripPaints;
    strip->installEventFilter(&stripPaints);
    PaintCounter trendPaints;
    for (QWidget *trend : strip->findChildren<QWidget *>())
        trend->installEventFilter(&trendPaints);
    DashboardViewModel model = connectedModel();
    const auto deliver = [&] {
        pane.view.setModel(model);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    };
    int second = 5077;
    for (auto _ : state) {
        ++second;
        model.stats = {.upload = 312'000 + 9'000 * (second % 7),
                       .download = 4'620'000 + 150'000 * (second % 5)};
        push(model.downloadHistory, static_cast<double>(model.stats.download));
        push(model.uploadHistory, static_cast<double>(model.stats.upload));
        deliver();
        model.connectionTime = ConnectionClock::format(std::chrono::seconds(second));
        deliver();
        if (second % 3 == 0) {
            model.ping = 80 + second % 11;
            model.jitter = 10 + second % 4;
            push(model.pingHistory, *model.ping);
            deliver();
        }
    }
    state.counters["strip_paints_per_second"] =
        benchmark::Counter(stripPaints.paints, benchmark::Counter::kAvgIterations);
    state.counters["trend_paints_per_second"] =
        benchmark::Counter(trendPaints.paints, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DashboardMetricsSecond)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DashboardCameraFrame(benchmark::State &state) {
    Pane pane;
    WorldMapWidget *map = pane.view.mapCard()->map();
    WorldMapInputs inputs = map->inputs();
    inputs.zoomMultiplier = 1.3;
    map->setInputs(inputs);
    QPixmap picture(map->size());
    const int chromeBefore = map->chromeBuildsForTesting();
    const int basesBefore = map->baseRendersForTesting();
    double t = 0;
    for (auto _ : state) {
        // A frame of a glide as the map paints it: the camera has moved, so the land is drawn
        // anew, under the card's shape kept from the glide's first frame.
        t = std::fmod(t + 1.0 / 54, 1.0);
        map->holdCameraForTesting(t);
        picture.fill(Qt::transparent);
        map->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    state.counters["bases_per_frame"] =
        benchmark::Counter(map->baseRendersForTesting() - basesBefore, benchmark::Counter::kAvgIterations);
    state.counters["shapes_per_frame"] =
        benchmark::Counter(map->chromeBuildsForTesting() - chromeBefore, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DashboardCameraFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_DashboardCameraFrameUncached(benchmark::State &state) {
    Pane pane;
    WorldMapWidget *map = pane.view.mapCard()->map();
    QPixmap picture(map->size());
    WorldMapPainter frame = map->painter();
    const double zoom = frame.zoom;
    double t = 0;
    for (auto _ : state) {
        // The same frame made from nothing: base picture, card shape and all.
        t = std::fmod(t + 1.0 / 54, 1.0);
        frame.zoom = zoom * (1 + 0.3 * t);
        frame.pulse = t;
        const QPixmap base = WorldMapWidget::renderBase(frame, map->size(), 1.0, 14, true);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        WorldMapWidget::paintFrame(painter, base, frame, map->size(), 14);
    }
}
BENCHMARK(BM_DashboardCameraFrameUncached)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppFonts::registerBundledFonts();
    AppColors::setDark(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
