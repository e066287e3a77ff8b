// What a step of the pulse changes on the map: nothing outside its region, the region small, and
// empty when the step shows nothing of any moving part.
#include "features/home/widgets/world_map_layers.h"
#include "features/home/widgets/world_map_painter.h"
#include "features/home/widgets/world_map_step.h"
#include "map_test_frames.h"
#include "ui/app_colors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using map_test::pulsingFrame;

class WorldMapStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
    }
};

// The whole frame, drawn from nothing.
QImage frameOf(const WorldMapPainter &frame, const QSize &size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    frame.paint(painter, QSizeF(size));
    return image;
}

qint64 areaOf(const QRegion &region) {
    qint64 area = 0;
    for (const QRect &rect : region)
        area += qint64(rect.width()) * rect.height();
    return area;
}

TEST_F(WorldMapStepTest, APulseStepChangesNothingOutsideWhatItMoves) {
    const LandShapes land;
    const QSize size(900, 360);
    const struct {
        VpnStatus status;
        bool userKnown;
    } cases[] = {{VpnStatus::disconnected, true}, {VpnStatus::connecting, true},
                 {VpnStatus::connected, true},    {VpnStatus::connected, false},
                 {VpnStatus::error, true},        {VpnStatus::disconnected, false}};
    const std::pair<double, double> steps[] = {{0.0, 0.3},  {0.7, 0.95},   {0.98, 0.02},
                                               {0.5, 0.51}, {0.2, 0.2053}, {0.2, 0.2 + 16.0 / 3000}};
    for (const auto &c : cases) {
        const WorldMapPainter frame = pulsingFrame(land, c.status, c.userKnown);
        int changes = 0;
        WorldMapLayers layers;
        for (const auto &[from, to] : steps) {
            SCOPED_TRACE(testing::Message() << int(c.status) << " " << c.userKnown << " " << from);
            WorldMapPainter before = frame;
            before.pulse = from;
            WorldMapPainter after = frame;
            after.pulse = to;
            const QRegion moved = WorldMapStep::region(after, before, QSizeF(size), layers);
            const map_test::Difference changed =
                map_test::difference(frameOf(before, size), frameOf(after, size), moved);
            EXPECT_EQ(changed.count > 0, !moved.isEmpty()) << "a step repaints only what it changes";
            EXPECT_EQ(changed.outside, 0) << changed.text();
            changes += changed.count > 0 ? 1 : 0;
            // What moves is the dots' squares and the spark's or the dashes', not the whole map.
            EXPECT_LT(areaOf(moved), qint64(size.width()) * size.height() / 8);
        }
        EXPECT_EQ(changes > 0, frame.pulses()) << int(c.status) << " " << c.userKnown;
    }
}

// Each moving part steps on its own: the rings a sixtieth of a cycle at a time, the dashes a third
// of a pixel at a time, the spark with every step of the pulse.
TEST_F(WorldMapStepTest, EachMovingPartStepsOnlyWhenItMovesAStep) {
    const LandShapes land;
    const QSizeF size(900, 360);
    const auto at = [&land](double pulse, VpnStatus status, bool userKnown = true) {
        WorldMapPainter frame = pulsingFrame(land, status, userKnown);
        frame.pulse = pulse;
        return frame;
    };
    const double dashStepMs = double(PulseSteps::kCycleMs) / PulseSteps::kDashSteps;
    const struct {
        VpnStatus status;
        bool userKnown;
        double from, to;
        bool shows;
    } cases[] = {
        {VpnStatus::disconnected, true, 0.5, 0.5 + 0.4 / 60, false},
        {VpnStatus::disconnected, true, 0.5, 0.5 + 0.6 / 60, true},
        {VpnStatus::disconnected, true, 0.5, 0.5 + 50.0 / 3000, true},
        // Steps of 50 ms land on a new step each, early or late by a few milliseconds.
        {VpnStatus::disconnected, true, 0.5 + 47.0 / 3000, 0.5 + 103.0 / 3000, true},
        {VpnStatus::disconnected, true, 0.995, 0.998, false},
        {VpnStatus::disconnected, true, 0.998, 0.003, false}, // the cycle's end is its start
        {VpnStatus::disconnected, true, 0.995, 0.02, true},
        {VpnStatus::connecting, true, 0.5, 0.5 + 0.1 / 84, false},
        {VpnStatus::connecting, true, 0.5, 0.5 + 0.4 * dashStepMs / 3000, false},
        {VpnStatus::connecting, true, 0.5, 0.5 + dashStepMs / 3000, true},
        {VpnStatus::connected, true, 0.5, 0.5001, true},
        {VpnStatus::connected, false, 0.5, 0.5001, false}, // without the user's place there is no arc
        {VpnStatus::disconnected, false, 0.1, 0.6, false},
    };
    WorldMapLayers layers;
    for (const auto &c : cases)
        EXPECT_EQ(!WorldMapStep::region(at(c.to, c.status, c.userKnown), at(c.from, c.status, c.userKnown),
                                        size, layers)
                       .isEmpty(),
                  c.shows)
            << int(c.status) << " " << c.userKnown << " " << c.from << " to " << c.to;
}

// The parts of a step that touch or overlap are one box of the region, so that one paint pass
// covers them: the spark's old and new squares, and a dot's square where the spark passes it.
TEST_F(WorldMapStepTest, ThePartsThatMeetAreOneBox) {
    const LandShapes land;
    const QSizeF size(900, 360);
    WorldMapLayers layers;
    WorldMapPainter before = pulsingFrame(land, VpnStatus::connected, true);
    // Close enough that the arc is long beside the dots.
    before.centre = {0.56, 0.33};
    before.zoom = 2.2;
    // Mid-arc, the rings a step on: the spark's two squares and the two dots' apart.
    before.pulse = 0.305;
    WorldMapPainter after = before;
    after.pulse = 0.312;
    ASSERT_NE(PulseSteps::ringStep(before.pulse), PulseSteps::ringStep(after.pulse));
    const QRegion moved = WorldMapStep::region(after, before, size, layers);
    const WorldMapArc &arc = layers.arc(after.userOnCanvas(size), after.serverOnCanvas(size));
    const QRect spark = WorldMapStep::around(arc.sparkAt(before.pulse), WorldMapStep::kSparkReach) |
                        WorldMapStep::around(arc.sparkAt(after.pulse), WorldMapStep::kSparkReach);
    const QRect user = WorldMapStep::around(after.userOnCanvas(size), WorldMapStep::kDotReach);
    const QRect server = WorldMapStep::around(after.serverOnCanvas(size), WorldMapStep::kDotReach);
    ASSERT_FALSE(spark.intersects(user) || spark.intersects(server));
    EXPECT_EQ(moved, QRegion(spark) | user | server);

    // At the start of the arc, the spark's squares overlap the user's dot's: one box of them all.
    before.pulse = 0.008;
    after.pulse = 0.008 + 16.0 / 3000;
    ASSERT_NE(PulseSteps::ringStep(before.pulse), PulseSteps::ringStep(after.pulse));
    const QRegion start = WorldMapStep::region(after, before, size, layers);
    const QRect startBox = user | WorldMapStep::around(arc.sparkAt(before.pulse), WorldMapStep::kSparkReach) |
                           WorldMapStep::around(arc.sparkAt(after.pulse), WorldMapStep::kSparkReach);
    EXPECT_EQ(start, QRegion(startBox) | server);
}

} // namespace
