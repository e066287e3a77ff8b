// What the map repaints for a step of the home screen's pulse: only the small areas of the parts
// the pulse moves, once the step shows, nothing for a smaller step, the whole map for any other
// change; what it leaves on screen is the frame made from nothing; and what it does while it
// cannot be seen.
#include "features/home/widgets/world_map_widget.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr double kRadius = 14;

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
    map->setPulse(0.5 + 0.4 / WorldMapPainter::kRingSteps);
    paintNow();
    EXPECT_TRUE(log.regions.isEmpty()) << "a step too small to see repaints nothing";

    map->setPulse(0.5 + 1.0 / WorldMapPainter::kRingSteps);
    paintNow();
    ASSERT_EQ(log.regions.size(), 1);
    const QSizeF size(map->size());
    EXPECT_EQ(log.regions[0], map->painter().stepRegion(before, size))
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
// it was would stay behind as a ghost.
TEST_F(WorldMapWidgetTest, WhatAStepLeavesOnScreenIsTheFrameMadeFromNothing) {
    const struct {
        VpnStatus status;
        int frameMs;
        qint64 largestShare; // of the map's area, per step
    } cases[] = {{VpnStatus::connected, WorldMapWidget::kSparkFrameMs, 15},
                 {VpnStatus::connecting, WorldMapWidget::kDashFrameMs, 8},
                 {VpnStatus::disconnected, WorldMapWidget::kDotFrameMs, 20}};
    const qint64 mapArea = qint64(map->width()) * map->height();
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.status));
        settle(inputs(c.status));
        ASSERT_EQ(map->pulseIntervalMs(), c.frameMs);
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
            repaintInto(screen, log.regions[0]);
            log.regions.clear();
            ASSERT_TRUE(screen == fromNothing()) << "frame " << frame << " at " << pulse;
        }
        // At its own interval nearly every step shows: the dashes step every 36 ms.
        EXPECT_GE(shown, frames * 9 / 10);
        ASSERT_TRUE(screen == fromNothing()) << "what is on screen is the frame as it is now";
    }
}

TEST_F(WorldMapWidgetTest, ThePulseStepsAsOftenAsWhatMovesNeeds) {
    const struct {
        VpnStatus status;
        bool userKnown;
        std::optional<int> interval;
    } cases[] = {
        {VpnStatus::connected, true, WorldMapWidget::kSparkFrameMs},
        {VpnStatus::connecting, true, WorldMapWidget::kDashFrameMs},
        {VpnStatus::connected, false, WorldMapWidget::kDotFrameMs}, // the server's dot alone
        {VpnStatus::disconnected, true, WorldMapWidget::kDotFrameMs},
        {VpnStatus::error, true, WorldMapWidget::kDotFrameMs},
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
