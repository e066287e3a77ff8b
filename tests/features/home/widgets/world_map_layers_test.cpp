// The pictures the map keeps from frame to frame: a frame put together from them is the frame
// drawn from nothing, through every change of what each shows, and each is made again only when
// what it shows changes.
#include "features/home/widgets/pulse_steps.h"
#include "features/home/widgets/world_map_layers.h"
#include "features/home/widgets/world_map_widget.h"
#include "map_test_frames.h"
#include "ui/app_colors.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr double kRadius = 14;

struct Canvas {
    QSize size{900, 360};
    qreal ratio = 1;
};

class WorldMapLayersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QFile file(WorldMapWidget::defaultAsset);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        land = new LandShapes(LandShapes::of(WorldMapGeometry::_buildRings(file.readAll())));
    }
    static void TearDownTestSuite() {
        delete land;
        land = nullptr;
    }
    void SetUp() override {
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
        frame = map_test::pulsingFrame(*land, VpnStatus::connected, true);
        // The dashboard's camera on Europe and the Middle East.
        frame.centre = {0.56, 0.33};
        frame.zoom = 2.2;
    }
    void TearDown() override {
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
    }

    // The frame as the map paints it, with what the layers have kept.
    QImage kept() {
        QImage image(canvas.size * canvas.ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(canvas.ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QPixmap &base = layers.base(frame, frame.markers,
                                          {.size = canvas.size,
                                           .ratio = canvas.ratio,
                                           .cornerRadius = kRadius,
                                           .border = true,
                                           .outline = AppPalette::current().outline.rgba()});
        WorldMapWidget::paintFrame(painter, base, frame, canvas.size, kRadius, QRegion(), layers);
        return image;
    }
    QImage fromNothing() const {
        return map_test::drawnFromNothing(frame, canvas.size, canvas.ratio, kRadius, true);
    }

    static LandShapes *land;
    WorldMapPainter frame;
    Canvas canvas;
    WorldMapLayers layers;
};

LandShapes *WorldMapLayersTest::land = nullptr;

// One set of layers meets every change in turn, each frame at several phases of the pulse and
// then at the same phases again (from the dots kept the first time): a kept picture that missed
// a change, or one made for another step, shows here.
TEST_F(WorldMapLayersTest, AFrameFromKeptPicturesIsTheFrameDrawnFromNothing) {
    const struct {
        const char *change;
        std::function<void(WorldMapPainter &, Canvas &)> make;
    } changes[] = {
        {"as it is", [](WorldMapPainter &, Canvas &) {}},
        {"connecting", [](WorldMapPainter &f, Canvas &) { f.status = VpnStatus::connecting; }},
        {"connected", [](WorldMapPainter &f, Canvas &) { f.status = VpnStatus::connected; }},
        {"the user moved",
         [](WorldMapPainter &f, Canvas &) { f.userPoint = WorldMapGeometry::_mercatorOffset(41.0, 29.0); }},
        {"the server moved",
         [](WorldMapPainter &f, Canvas &) {
             f.serverLatitude = 48.9;
             f.serverLongitude = 2.35;
         }},
        {"the camera moved",
         [](WorldMapPainter &f, Canvas &) {
             f.centre = {0.55, 0.35};
             f.zoom = 2.0;
         }},
        {"a marker more",
         [](WorldMapPainter &f, Canvas &) {
             f.markers.push_back({QStringLiteral("it"), ServerHealth::healthy, 45.5, 9.2});
         }},
        {"a marker's health", [](WorldMapPainter &f, Canvas &) { f.markers[0].health = ServerHealth::full; }},
        {"light", [](WorldMapPainter &, Canvas &) { AppColors::setDark(false); }},
        {"another accent", [](WorldMapPainter &, Canvas &) { AppColors::setAccent(AppAccent::ocean); }},
        {"twice the pixels", [](WorldMapPainter &, Canvas &c) { c.ratio = 2; }},
        {"another size", [](WorldMapPainter &, Canvas &c) { c.size = QSize(880, 340); }},
        {"a pixel and a half", [](WorldMapPainter &, Canvas &c) { c.ratio = 1.5; }},
        {"dark", [](WorldMapPainter &, Canvas &) { AppColors::setDark(true); }},
        {"disconnected", [](WorldMapPainter &f, Canvas &) { f.status = VpnStatus::disconnected; }},
        {"the user's place unknown", [](WorldMapPainter &f, Canvas &) { f.userKnown = false; }},
        {"connected again",
         [](WorldMapPainter &f, Canvas &) {
             f.userKnown = true;
             f.status = VpnStatus::connected;
         }},
    };
    for (const auto &c : changes) {
        c.make(frame, canvas);
        for (const int round : {1, 2})
            for (const double pulse : {0.0, 0.13, 0.37, 0.37 + 1.0 / 60, 0.6, 0.999}) {
                frame.pulse = pulse;
                const map_test::Difference d = map_test::difference(kept(), fromNothing());
                EXPECT_LE(d.largest, map_test::kTolerance)
                    << c.change << ", round " << round << ", pulse " << pulse << ": " << d.text();
            }
    }
}

// The base, and with it the markers, is made again when the markers, the camera, the size, the
// pixel ratio or the colours change, and never for the pulse or the moving parts.
TEST_F(WorldMapLayersTest, TheBaseIsMadeAgainOnlyWhenWhatItShowsChanges) {
    kept();
    const struct {
        const char *change;
        std::function<void(WorldMapPainter &, Canvas &)> make;
        bool madeAgain;
    } changes[] = {
        {"a step of the pulse", [](WorldMapPainter &f, Canvas &) { f.pulse = 0.5; }, false},
        {"a step of the rings", [](WorldMapPainter &f, Canvas &) { f.pulse += 1.0 / 60; }, false},
        {"connecting", [](WorldMapPainter &f, Canvas &) { f.status = VpnStatus::connecting; }, false},
        {"the user moved",
         [](WorldMapPainter &f, Canvas &) {
             f.userPoint = {0.6, 0.3};
         },
         false},
        {"the same markers anew", [](WorldMapPainter &f, Canvas &) { f.markers = std::vector(f.markers); },
         false},
        {"a marker more",
         [](WorldMapPainter &f, Canvas &) {
             f.markers.push_back({QStringLiteral("it"), ServerHealth::healthy, 45.5, 9.2});
         },
         true},
        {"a marker moved", [](WorldMapPainter &f, Canvas &) { f.markers.back().longitude = 9.3; }, true},
        {"the camera moved", [](WorldMapPainter &f, Canvas &) { f.zoom = 2.1; }, true},
        {"another size", [](WorldMapPainter &, Canvas &c) { c.size = QSize(880, 340); }, true},
        {"twice the pixels", [](WorldMapPainter &, Canvas &c) { c.ratio = 2; }, true},
        {"light", [](WorldMapPainter &, Canvas &) { AppColors::setDark(false); }, true},
        {"another accent (a full server's colour)",
         [](WorldMapPainter &, Canvas &) { AppColors::setAccent(AppAccent::violet); }, true},
    };
    for (const auto &c : changes) {
        const int before = layers.baseRendersForTesting();
        c.make(frame, canvas);
        kept();
        kept();
        EXPECT_EQ(layers.baseRendersForTesting() - before, c.madeAgain ? 1 : 0) << c.change;
    }
}

// Each dot's picture is made once for each step of the rings while it stays where it is: from the
// second cycle on a step blends kept pictures and draws nothing.
TEST_F(WorldMapLayersTest, EachDotIsMadeOnceAStepWhileItStays) {
    const auto cycle = [this] {
        const int before = layers.dotsMadeForTesting();
        for (int step = 0; step < PulseSteps::kRingSteps; ++step) {
            frame.pulse = (step + 0.2) / PulseSteps::kRingSteps;
            kept();
        }
        return layers.dotsMadeForTesting() - before;
    };
    EXPECT_EQ(cycle(), 2 * PulseSteps::kRingSteps) << "the user's dot and the server's";
    EXPECT_EQ(cycle(), 0);
    frame.userPoint = WorldMapGeometry::_mercatorOffset(41.0, 29.0);
    EXPECT_EQ(cycle(), PulseSteps::kRingSteps) << "the user's dot alone moved";
    EXPECT_EQ(cycle(), 0);
    AppColors::setAccent(AppAccent::amber);
    EXPECT_EQ(cycle(), PulseSteps::kRingSteps) << "the user's dot is in the accent's colour";
}

// The dashes of a tunnel coming up are made once for each step of their period while the arc
// stays where it is: from the second period on a step blends kept pictures. Where a step's dashes
// would pass the budget they are drawn anew each time, and look the same.
TEST_F(WorldMapLayersTest, TheDashesAreMadeOnceAStepWhileTheArcStays) {
    frame.status = VpnStatus::connecting;
    const auto period = [this] {
        const int before = layers.dashStepsMadeForTesting();
        for (int step = 0; step < PulseSteps::kDashStepsPerPeriod; ++step) {
            frame.pulse = (step + 0.2) / PulseSteps::kDashSteps;
            const map_test::Difference d = map_test::difference(kept(), fromNothing());
            EXPECT_LE(d.largest, map_test::kTolerance) << "step " << step << ": " << d.text();
        }
        return layers.dashStepsMadeForTesting() - before;
    };
    EXPECT_EQ(period(), PulseSteps::kDashStepsPerPeriod);
    EXPECT_EQ(period(), 0);
    frame.userPoint = WorldMapGeometry::_mercatorOffset(41.0, 29.0);
    EXPECT_EQ(period(), PulseSteps::kDashStepsPerPeriod) << "the arc moved";
    EXPECT_EQ(period(), 0);

    // A large canvas at three device pixels a pixel: a period's dashes outweigh the budget.
    canvas.size = QSize(1800, 720);
    canvas.ratio = 3;
    frame.zoom = 4;
    const WorldMapArc arc(frame.userOnCanvas(QSizeF(canvas.size)), frame.serverOnCanvas(QSizeF(canvas.size)));
    qsizetype bytes = 0;
    for (const MapSprite &dash : WorldMapLayers::drawDashes(arc, QSizeF(canvas.size), 3, Qt::red, 0))
        bytes += dash.image.sizeInBytes();
    ASSERT_GT(bytes * PulseSteps::kDashStepsPerPeriod, WorldMapLayers::kDashBudgetBytes);
    period();
    const int unkept = period();
    EXPECT_GT(unkept, 0);
    EXPECT_LT(unkept, PulseSteps::kDashStepsPerPeriod) << "those within the budget are kept";
}

// A pass away from the cut corners copies the base over what was there: it must be opaque there,
// at every radius, border and pixel ratio, and the corners it leaves out must be where it is not.
TEST_F(WorldMapLayersTest, TheBaseCoversEveryPixelAwayFromItsCutCorners) {
    const QSize size(300, 160);
    for (const double radius : {0.0, 12.0, 14.5})
        for (const bool border : {false, true})
            for (const qreal ratio : {1.0, 1.5, 2.0}) {
                SCOPED_TRACE(testing::Message() << radius << " " << border << " " << ratio);
                QPixmap base(size * ratio);
                base.setDevicePixelRatio(ratio);
                WorldMapLayers::drawBase(base, frame,
                                         WorldMapChrome({.size = size,
                                                         .ratio = ratio,
                                                         .cornerRadius = radius,
                                                         .border = border,
                                                         .outline = QColor(255, 255, 255, 40).rgba()}));
                const QImage pixels = base.toImage();
                int coveredClear = 0;
                int uncoveredClear = 0;
                for (int y = 0; y < pixels.height(); ++y)
                    for (int x = 0; x < pixels.width(); ++x) {
                        const QRect logical(int(x / ratio), int(y / ratio), 1, 1);
                        const bool clear = qAlpha(pixels.pixel(x, y)) < 255;
                        if (WorldMapChrome::covers(size, radius, logical))
                            coveredClear += clear;
                        else
                            uncoveredClear += clear;
                    }
                EXPECT_EQ(coveredClear, 0);
                if (radius > 0) {
                    EXPECT_GT(uncoveredClear, 0);
                }
            }
    EXPECT_FALSE(WorldMapChrome::covers(size, 12, QRect(0, 0, 300, 160)));
    EXPECT_FALSE(WorldMapChrome::covers(size, 12, QRect(11, 11, 4, 4)));
    EXPECT_TRUE(WorldMapChrome::covers(size, 12, QRect(12, 0, 4, 4)));
    EXPECT_TRUE(WorldMapChrome::covers(size, 12, QRect(0, 12, 300, 136)));
    EXPECT_FALSE(WorldMapChrome::covers(size, 12, QRect(0, 12, 300, 137)));
    EXPECT_FALSE(WorldMapChrome::covers(size, 0, QRect(290, 150, 20, 20))) << "beyond the card";
}

} // namespace
