// What the map repaints for a frame of the home screen's pulse: the dots' area once the step
// shows, nothing for a smaller step, the whole map for any other change.
#include "features/home/widgets/world_map_widget.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"

#include <QCoreApplication>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The regions of the paint events the map receives.
class PaintLog : public QObject {
public:
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

class WorldMapWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppColors::setDark(true);
        map = std::make_unique<WorldMapWidget>();
        map->setAttribute(Qt::WA_DontShowOnScreen);
        map->resize(900, 360);
        map->show();
        ASSERT_TRUE(test::waitUntil([&] { return map->loaded(); }, 10000));
        settle(inputs(0.5));
        map->installEventFilter(&log);
    }

    static WorldMapInputs inputs(double pulse, VpnStatus status = VpnStatus::disconnected) {
        return {.status = status,
                .pulse = pulse,
                .countryCode = QStringLiteral("de"),
                .serverLatitude = 50.1,
                .serverLongitude = 8.7,
                .userLatitude = 35.7,
                .userLongitude = 51.4,
                .markers = {{QStringLiteral("de"), ServerHealth::healthy, 50.1, 8.7}}};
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

    std::unique_ptr<WorldMapWidget> map;
    PaintLog log;
};

TEST_F(WorldMapWidgetTest, APulseFrameRepaintsOnlyTheDotsOnceTheStepShows) {
    const QRect area = map->painter().pulseArea(QSizeF(map->size())).toAlignedRect();
    ASSERT_FALSE(area.isEmpty());

    map->setInputs(inputs(0.5 + WorldMapPainter::kDotPulseStep / 3));
    paintNow();
    EXPECT_TRUE(log.regions.isEmpty()) << "a step too small to see repaints nothing";

    map->setInputs(inputs(0.5 + WorldMapPainter::kDotPulseStep));
    paintNow();
    ASSERT_EQ(log.regions.size(), 1);
    EXPECT_TRUE(QRegion(area).contains(log.regions[0].boundingRect())) << "only the dots' area";
    EXPECT_NE(log.regions[0].boundingRect(), map->rect());

    // Any other change repaints the whole map.
    log.regions.clear();
    map->setInputs(inputs(0.6, VpnStatus::error));
    paintNow();
    ASSERT_EQ(log.regions.size(), 1);
    EXPECT_EQ(log.regions[0].boundingRect(), map->rect());
}

TEST_F(WorldMapWidgetTest, WhileTheArcIsDrawnEveryPulseStepRepaintsItsArea) {
    settle(inputs(0.5, VpnStatus::connected));
    const QRect area = map->painter().pulseArea(QSizeF(map->size())).toAlignedRect();
    for (int frame = 1; frame <= 3; ++frame) {
        map->setInputs(inputs(0.5 + frame / 180.0, VpnStatus::connected));
        paintNow();
    }
    ASSERT_EQ(log.regions.size(), 3);
    for (const QRegion &region : log.regions)
        EXPECT_TRUE(QRegion(area).contains(region.boundingRect()));
}

} // namespace
