// What the map repaints for a step of the home screen's pulse: only the small areas of the parts
// the pulse moves, once the step shows, nothing for a smaller step, the whole map for any other
// change; what it leaves on screen is the frame made from nothing; and what it does while it
// cannot be seen.
#include "features/home/widgets/pulse_steps.h"
#include "features/home/widgets/world_map_step.h"
#include "features/home/widgets/world_map_widget.h"
#include "map_test_frames.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr double kRadius = 14;
constexpr int kSparkMs = PulseSteps::periodMs(PulseSteps::Motion::spark);
constexpr int kDashesMs = PulseSteps::periodMs(PulseSteps::Motion::dashes);
constexpr int kRingsMs = PulseSteps::periodMs(PulseSteps::Motion::rings);

// The regions of the paint events the map receives.
class PaintLog : public QObject {
public:
    QList<QRegion> regions;

    QRegion all() const {
        QRegion region;
        for (const QRegion &one : regions)
            region |= one;
        return region;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

qint64 areaOf(const QRegion &region) {
    qint64 area = 0;
    for (const QRect &rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

class WorldMapWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppColors::setDark(true);
        map = std::make_unique<WorldMapWidget>();
        map->setAttribute(Qt::WA_DontShowOnScreen);
        map->setFrame(kRadius, true);
        map->resize(900, 360);
        map->show();
        ASSERT_TRUE(test::waitUntil([&] { return map->loaded(); }, 10000));
        map->setPulse(0.5);
        settle(inputs());
        map->installEventFilter(&log);
    }

    static WorldMapInputs inputs(VpnStatus status = VpnStatus::disconnected) {
        return {.status = status,
                .countryCode = QStringLiteral("de"),
                .serverLatitude = 50.1,
                .serverLongitude = 8.7,
                .userLatitude = 35.7,
                .userLongitude = 51.4,
                .markers = {{QStringLiteral("de"), ServerHealth::healthy, 50.1, 8.7},
                            {QStringLiteral("ir"), ServerHealth::busy, std::nullopt, std::nullopt},
                            {QStringLiteral("tr"), ServerHealth::full, std::nullopt, std::nullopt}}};
    }

    // Inputs whose camera target differs start a 900 ms glide, and each of its ticks repaints the
    // whole map; a frame is judged only once the camera stands still at these inputs' target, or
    // a tick that comes late (on a loaded machine) would land among the frames under test.
    void settle(const WorldMapInputs &given) {
        map->setInputs(given);
        ASSERT_TRUE(test::waitUntil([&] { return !map->cameraMoving(); }, 10000));
        paintNow();
        log.regions.clear();
    }

    // The repaints asked for so far, done now.
    static void paintNow() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        QCoreApplication::processEvents();
    }

    // The map as a screen shows it: painted whole once, then only where it asked to be.
    QImage whole() const {
        QImage image(map->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        map->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
    // As the window's backing store does: what lies beneath the map (here nothing) first, then the
    // map, both only in the region.
    void repaintInto(QImage &screen, const QRegion &region) const {
        {
            QPainter painter(&screen);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.setClipRegion(region);
            painter.fillRect(screen.rect(), Qt::transparent);
        }
        map->render(&screen, region.boundingRect().topLeft(), region, QWidget::RenderFlags());
    }
    // The frame of the map as it is now, made from nothing.
    QImage fromNothing() const {
        QImage image(map->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const WorldMapPainter frame = map->painter();
        QPainter painter(&image);
        WorldMapWidget::paintFrame(painter,
                                   WorldMapWidget::renderBase(frame, map->size(), 1.0, kRadius, true), frame,
                                   map->size(), kRadius);
        return image;
    }

    std::unique_ptr<WorldMapWidget> map;
    PaintLog log;
};

TEST_F(WorldMapWidgetTest, APulseStepRepaintsOnlyTheDotsOnceTheStepShows) {
    const WorldMapPainter before = map->painter();
    map->setPulse(0.5 + 0.4 / PulseSteps::kRingSteps);
    paintNow();
    EXPECT_TRUE(log.regions.isEmpty()) << "a step too small to see repaints nothing";

    map->setPulse(0.5 + 1.0 / PulseSteps::kRingSteps);
    paintNow();
    ASSERT_EQ(log.regions.size(), 1);
    const QSizeF size(map->size());
    WorldMapLayers layers;
    EXPECT_EQ(log.regions[0], WorldMapStep::region(map->painter(), before, size, layers))
        << "the dots' squares and nothing else";
    EXPECT_LT(areaOf(log.regions[0]), qint64(map->width()) * map->height() / 20);

    // Any other change repaints the whole map.
    log.regions.clear();
    map->setInputs(inputs(VpnStatus::error));
    paintNow();
    ASSERT_EQ(log.regions.size(), 1);
    EXPECT_EQ(log.regions[0].boundingRect(), map->rect());
}

// Each step leaves on screen the frame made from nothing, while the spark runs along the arc, while
// the dashes march and while only the dots pulse: a part repainted where it is now but not where
// it was would stay behind as a ghost. A step repaints only around the dots and the arc.
TEST_F(WorldMapWidgetTest, WhatAStepLeavesOnScreenIsTheFrameMadeFromNothing) {
    const struct {
        VpnStatus status;
        int frameMs;
        qint64 largestShare; // of the map's area, per step
    } cases[] = {{VpnStatus::connected, kSparkMs, 15},
                 {VpnStatus::connecting, kDashesMs, 4},
                 {VpnStatus::disconnected, kRingsMs, 20}};
    const qint64 mapArea = qint64(map->width()) * map->height();
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.status));
        settle(inputs(c.status));
        ASSERT_EQ(map->pulseIntervalMs(), c.frameMs);
        const QSizeF size(map->size());
        const WorldMapPainter moving = map->painter();
        const QPointF user = moving.userOnCanvas(size);
        const QPointF server = moving.serverOnCanvas(size);
        QRect around = WorldMapStep::around(user, WorldMapStep::kDotReach);
        if (moving.drawsArc())
            around |= WorldMapStep::around(server, WorldMapStep::kDotReach) |
                      WorldMapArc(user, server)
                          .path()
                          .boundingRect()
                          .adjusted(-WorldMapStep::kDashReach, -WorldMapStep::kDashReach,
                                    WorldMapStep::kDashReach, WorldMapStep::kDashReach)
                          .toAlignedRect();
        QImage screen = whole();
        ASSERT_TRUE(screen == fromNothing());
        // The pictures above were paints too.
        log.regions.clear();
        double pulse = map->pulse();
        int shown = 0;
        const int frames = 120;
        for (int frame = 0; frame < frames; ++frame) {
            pulse += c.frameMs / 3000.0;
            if (pulse >= 1)
                pulse -= 1;
            map->setPulse(pulse);
            paintNow();
            ASSERT_LE(log.regions.size(), 1) << frame;
            if (log.regions.isEmpty())
                continue;
            ++shown;
            EXPECT_LT(areaOf(log.regions[0]) * c.largestShare, mapArea) << frame;
            EXPECT_TRUE((log.regions[0] - QRegion(around)).isEmpty()) << frame;
            repaintInto(screen, log.regions[0]);
            log.regions.clear();
            ASSERT_TRUE(screen == fromNothing()) << "frame " << frame << " at " << pulse;
        }
        // At its own interval nearly every step shows: the dashes step every 36 ms.
        EXPECT_GE(shown, frames * 9 / 10);
        ASSERT_TRUE(screen == fromNothing()) << "what is on screen is the frame as it is now";
    }
}

// A step of the spark is one paint pass over the box of its old and new squares, rather than a
// pass for each of the bands QRegion cuts the two into; a step of the rings adds a pass for each
// dot's square. Each pass is one rectangle of what the step changed.
TEST_F(WorldMapWidgetTest, AStepIsAPaintPassForEachGroupOfWhatItMoves) {
    settle(inputs(VpnStatus::connected));
    map->setPulse(0.3);
    paintNow();
    const struct {
        double pulse;
        size_t passes;
    } steps[] = {{0.3 + 4.0 / 3000, 1}, {0.3 + 8.0 / 3000, 1}, {0.312, 3}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.pulse);
        log.regions.clear();
        map->setPulse(step.pulse);
        paintNow();
        ASSERT_EQ(log.regions.size(), 1);
        const std::vector<QRect> &passes = map->passesForTesting();
        EXPECT_EQ(passes.size(), step.passes);
        QRegion painted;
        for (const QRect &pass : passes) {
            EXPECT_TRUE(log.regions[0].contains(pass)) << "a pass stays within what the step changed";
            EXPECT_FALSE(painted.intersects(pass)) << "no pixel is painted twice";
            painted |= pass;
        }
        EXPECT_EQ(painted, log.regions[0]);
    }
}

// A step of the dashes paints the band along the arc as a handful of passes, each a small
// rectangle, rather than the box around the whole arc; passes that overlap each paint all of
// theirs, so what the step leaves is the frame made from nothing.
TEST_F(WorldMapWidgetTest, ADashStepPaintsTheBandOfTheDashesAlone) {
    settle(inputs(VpnStatus::connecting));
    const QSizeF size(map->size());
    const WorldMapPainter moving = map->painter();
    const QRect arcBox = WorldMapArc(moving.userOnCanvas(size), moving.serverOnCanvas(size))
                             .path()
                             .boundingRect()
                             .toAlignedRect();
    const auto area = [](const QRect &rect) { return qint64(rect.width()) * rect.height(); };
    QImage screen = whole();
    ASSERT_TRUE(screen == fromNothing());
    double pulse = map->pulse();
    int steps = 0;
    for (int frame = 0; frame < 60; ++frame) {
        SCOPED_TRACE(frame);
        pulse = std::fmod(pulse + kDashesMs / 3000.0, 1.0);
        map->setPulse(pulse);
        const QRegion step = map->stepRegionForTesting();
        if (step.isEmpty())
            continue;
        ++steps;
        repaintInto(screen, step);
        const std::vector<QRect> &passes = map->passesForTesting();
        EXPECT_LE(passes.size(), 16u);
        qint64 painted = 0;
        for (const QRect &pass : passes) {
            EXPECT_TRUE(step.contains(pass));
            painted += area(pass);
        }
        // The dots' squares come with some steps; the band alone is far less than the arc's box.
        EXPECT_LT(painted, area(arcBox) / 2 + 2 * area(WorldMapStep::around({}, WorldMapStep::kDotReach)));
        ASSERT_TRUE(screen == fromNothing()) << "at " << pulse;
    }
    EXPECT_GE(steps, 50);
}

// The markers are drawn into the base picture, with the land: the steps of the pulse (which repaint
// the dots, and with them the markers beside a dot) draw none, and what they leave on screen is
// the frame drawn from nothing, markers and all. New markers make the base again, once.
TEST_F(WorldMapWidgetTest, APulseFrameDrawsNoMarker) {
    settle(inputs(VpnStatus::connected));
    QImage screen = whole();
    const int bases = map->baseRendersForTesting();
    const int markerDraws = WorldMapPainter::markerDrawsForTesting();
    // Iran's marker, at the country's centre, lies within the square of the user's dot in Tehran.
    const QPointF iran = map->painter().toCanvas(WorldMapGeometry::countryPointOrUs(QStringLiteral("ir")),
                                                 QSizeF(map->size()));
    const QRect userDot =
        WorldMapStep::around(map->painter().userOnCanvas(QSizeF(map->size())), WorldMapStep::kDotReach);
    ASSERT_TRUE(userDot.contains(iran.toPoint()));
    double pulse = map->pulse();
    for (int frame = 0; frame < 60; ++frame) {
        pulse = std::fmod(pulse + kSparkMs / 3000.0, 1.0);
        map->setPulse(pulse);
        paintNow();
        for (const QRegion &region : log.regions)
            repaintInto(screen, region);
        log.regions.clear();
    }
    EXPECT_EQ(map->baseRendersForTesting(), bases) << "no step made the base";
    EXPECT_EQ(WorldMapPainter::markerDrawsForTesting(), markerDraws) << "no step drew a marker";
    const auto drawn = [&] {
        return map_test::drawnFromNothing(map->painter(), map->size(), 1.0, kRadius, true);
    };
    map_test::Difference d = map_test::difference(screen, drawn());
    EXPECT_LE(d.largest, map_test::kTolerance) << d.text();

    // The frames drawn from nothing drew markers of their own.
    const int drawsBefore = WorldMapPainter::markerDrawsForTesting();
    WorldMapInputs more = inputs(VpnStatus::connected);
    more.markers[1].health = ServerHealth::healthy;
    more.markers.push_back({QStringLiteral("it"), ServerHealth::full, 45.5, 9.2});
    map->setInputs(more);
    paintNow();
    for (const QRegion &region : log.regions)
        repaintInto(screen, region);
    EXPECT_EQ(map->baseRendersForTesting(), bases + 1);
    EXPECT_EQ(WorldMapPainter::markerDrawsForTesting(), drawsBefore + 1);
    d = map_test::difference(screen, drawn());
    EXPECT_LE(d.largest, map_test::kTolerance) << d.text();
}

TEST_F(WorldMapWidgetTest, ThePulseStepsAsOftenAsWhatMovesNeeds) {
    const struct {
        VpnStatus status;
        bool userKnown;
        std::optional<int> interval;
    } cases[] = {
        {VpnStatus::connected, true, kSparkMs},         {VpnStatus::connecting, true, kDashesMs},
        {VpnStatus::connected, false, kRingsMs}, // the server's dot alone
        {VpnStatus::disconnected, true, kRingsMs},      {VpnStatus::error, true, kRingsMs},
        {VpnStatus::disconnected, false, std::nullopt},
    };
    int changes = 0;
    QObject::connect(map.get(), &WorldMapWidget::motionChanged, map.get(), [&changes] { ++changes; });
    std::optional<int> previous = map->pulseIntervalMs();
    for (const auto &c : cases) {
        WorldMapInputs given = inputs(c.status);
        if (!c.userKnown)
            given.userLatitude.reset();
        map->setInputs(given);
        EXPECT_EQ(map->pulseIntervalMs(), c.interval) << int(c.status) << " " << c.userKnown;
        EXPECT_EQ(changes, c.interval != previous ? 1 : 0) << "told once of each change, and only then";
        previous = c.interval;
        changes = 0;
    }
}

// Hidden, the map ends a glide under way at its target and takes new targets at once, until it has
// painted again: the first frame after the window comes back shows where the camera is meant to
// be. A map that is seen glides.
TEST_F(WorldMapWidgetTest, WhileItCannotBeSeenTheCameraTakesItsTargetAtOnce) {
    map->setInputs(inputs(VpnStatus::connecting));
    ASSERT_TRUE(map->cameraMoving());
    const int starts = map->cameraStarts();
    map->hide();
    EXPECT_FALSE(map->seen());
    EXPECT_FALSE(map->cameraMoving()) << "the glide under way ends";
    EXPECT_EQ(map->displayedCamera(), map->cameraTarget());

    map->setInputs(inputs(VpnStatus::disconnected));
    EXPECT_FALSE(map->cameraMoving());
    EXPECT_EQ(map->displayedCamera(), map->cameraTarget());

    // Shown again, the inputs that come before its first frame are still taken at once.
    map->show();
    EXPECT_TRUE(map->seen());
    map->setInputs(inputs(VpnStatus::connected));
    EXPECT_FALSE(map->cameraMoving());
    EXPECT_EQ(map->displayedCamera(), map->cameraTarget());
    EXPECT_EQ(map->cameraStarts(), starts);
    paintNow();

    // Once it has painted, a new target glides again.
    map->setInputs(inputs(VpnStatus::disconnected));
    EXPECT_TRUE(map->cameraMoving());
    EXPECT_EQ(map->cameraStarts(), starts + 1);
}

} // namespace
