// The map's drawing: arcs, dashes, markers, what each state draws, and when a frame differs.
#include "features/home/widgets/world_map_arc.h"
#include "features/home/widgets/world_map_geometry.h"
#include "features/home/widgets/world_map_layers.h"
#include "features/home/widgets/world_map_painter.h"
#include "features/home/widgets/world_map_step.h"
#include "map_test_frames.h"
#include "support/held_thread_pool.h"
#include "ui/app_colors.h"

#include <QImage>
#include <QLineF>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

class WorldMapPainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
    }
};

QPointF control(const QPainterPath &arc) {
    // A quadratic curve is kept as a cubic: its control point is 3/2 of the way from the start
    // to the first cubic control point.
    const QPointF p0 = arc.elementAt(0);
    const QPointF c1 = arc.elementAt(1);
    return p0 + (c1 - p0) * 1.5;
}

TEST_F(WorldMapPainterTest, ArcsBowUpwardByTheirShareOfTheLength) {
    const struct {
        QPointF start, end;
        QPointF control;
    } cases[] = {
        // 200 pixels left to right or right to left: 44 pixels above the middle.
        {{100, 300}, {300, 300}, {200, 256}},
        {{300, 300}, {100, 300}, {200, 256}},
        // A long arc bows by at most 90 pixels.
        {{0, 300}, {1000, 300}, {500, 210}},
        // Vertical: the normal points sideways, and it is kept as it is.
        {{100, 100}, {100, 300}, {56, 200}},
    };
    for (const auto &c : cases) {
        const QPainterPath arc = WorldMapArc::_buildPath(c.start, c.end);
        ASSERT_EQ(arc.elementCount(), 4);
        const QPointF at = control(arc);
        EXPECT_NEAR(at.x(), c.control.x(), 1e-9);
        EXPECT_NEAR(at.y(), c.control.y(), 1e-9);
        EXPECT_EQ(QPointF(arc.elementAt(3)), c.end);
    }
    // Below one pixel apart: a straight segment.
    const QPainterPath tiny = WorldMapArc::_buildPath({10, 10}, {10.5, 10.5});
    EXPECT_EQ(tiny.elementCount(), 2);
}

// The flattened curve follows the path, and the spark runs it twice a cycle.
TEST_F(WorldMapPainterTest, TheFlattenedArcFollowsItsCurve) {
    const WorldMapArc arc({100, 300}, {500, 260});
    ASSERT_EQ(arc.points().size(), 49u);
    EXPECT_EQ(arc.points().front(), QPointF(100, 300));
    EXPECT_EQ(arc.points().back(), QPointF(500, 260));
    // Every point lies on the curve.
    for (const QPointF &point : arc.points()) {
        double nearest = 1e9;
        for (int i = 0; i <= 1000; ++i)
            nearest = std::min(nearest, QLineF(point, arc.path().pointAtPercent(i / 1000.0)).length());
        EXPECT_LT(nearest, 0.5) << point.x() << "," << point.y();
    }
    EXPECT_NEAR(arc.length(), arc.path().length(), arc.path().length() * 0.002);
    EXPECT_EQ(arc.sparkAt(0), QPointF(100, 300));
    EXPECT_EQ(arc.sparkAt(0.5), QPointF(100, 300)) << "the spark starts again twice a cycle";
    EXPECT_EQ(arc.sparkAt(0.25), arc.at(arc.length() / 2));
    EXPECT_EQ(arc.at(-5), QPointF(100, 300));
    EXPECT_EQ(arc.at(arc.length() + 5), QPointF(500, 260));
}

TEST_F(WorldMapPainterTest, DashesMarchTwoPeriodsPerPulse) {
    using Pieces = std::vector<std::pair<double, double>>;
    EXPECT_EQ(WorldMapPainter::_dashes(30, 0), (Pieces{{0, 8}, {14, 22}, {28, 30}}));
    EXPECT_EQ(WorldMapPainter::_dashes(30, 7), (Pieces{{0, 1}, {7, 15}, {21, 29}}));
    EXPECT_EQ(WorldMapPainter::_dashes(30, 14), WorldMapPainter::_dashes(30, 0));
    EXPECT_EQ(WorldMapPainter::_dashes(5, 0), (Pieces{{0, 5}}));
    EXPECT_TRUE(WorldMapPainter::_dashes(0, 4).empty());
}

// However long the path, a frame's dashes are bounded.
TEST_F(WorldMapPainterTest, DashesAreBoundedWhateverThePathsLength) {
    for (const double length : {1e5, 1e7, 1e12, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(length);
        const auto pieces = WorldMapPainter::_dashes(length, 0.3);
        EXPECT_LE(pieces.size(), WorldMapPainter::kMaxDashes);
        EXPECT_GE(pieces.size(), WorldMapPainter::kMaxDashes - 1);
    }
    EXPECT_TRUE(WorldMapPainter::_dashes(std::numeric_limits<double>::quiet_NaN(), 0.3).empty());
    // The longest arc the map can show (corner to corner of a wide window at the deepest zoom) keeps
    // all its dashes.
    EXPECT_LT(1200 * 7.0 * 1.6 / 14, WorldMapPainter::kMaxDashes);
}

// Positions far off the world (or not numbers) are held on its edge, so the arc to them stays an
// arc across the world.
TEST_F(WorldMapPainterTest, PositionsOffTheWorldAreHeldOnIt) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double latitude, longitude;
        QPointF expected;
    } cases[] = {
        {0, 1e8, {1, WorldMapGeometry::_mercatorOffset(0, 0).y()}},
        {0, -1e9, {0, WorldMapGeometry::_mercatorOffset(0, 0).y()}},
        {10, inf, WorldMapGeometry::defaultCentre},
        {nan, 10, WorldMapGeometry::defaultCentre},
        {51.2, 10.4, WorldMapGeometry::_mercatorOffset(51.2, 10.4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << ", " << c.longitude);
        WorldMapPainter frame{
            .status = VpnStatus::connecting, .serverLatitude = c.latitude, .serverLongitude = c.longitude};
        EXPECT_EQ(frame.serverPoint(), c.expected);
    }
    EXPECT_EQ(WorldMapPainter::_onWorld({1e6, -3}), QPointF(1, 0));
    // The arc from a user far off the world is as long as one across it.
    const QSizeF size(600, 300);
    WorldMapPainter frame{.loaded = true,
                          .status = VpnStatus::connecting,
                          .serverLatitude = 0.0,
                          .serverLongitude = 1e8,
                          .userKnown = true,
                          .userPoint = {-5e5, 0.5}};
    WorldMapPainter later = frame;
    later.pulse = 0.5;
    WorldMapLayers layers;
    EXPECT_LE(WorldMapStep::region(later, frame, size, layers).boundingRect().width(), 600 * 1.0 + 2 * 32);
    const WorldMapArc arc(frame.userOnCanvas(size), frame.serverOnCanvas(size));
    EXPECT_LE(WorldMapLayers::drawSolidArc(arc, size, 2, Qt::green).image.width(), 600 * 2);
}

TEST_F(WorldMapPainterTest, MarkersSitAtTheirPlaceOrTheirCountryCentre) {
    const LandShapes noLand;
    WorldMapPainter frame{.land = &noLand, .loaded = true, .centre = {0.5, 0.42}, .zoom = 1.0};
    frame.markers = {{QStringLiteral("DE"), ServerHealth::healthy, std::nullopt, std::nullopt},
                     {QStringLiteral("zz"), ServerHealth::full, std::nullopt, std::nullopt},
                     {QStringLiteral("zz"), ServerHealth::busy, -30.0, -60.0}};
    const QSizeF size(600, 300);
    QImage image(size.toSize(), QImage::Format_ARGB32);
    {
        QPainter painter(&image);
        frame.paint(painter, size);
    }
    const auto colourAt = [&](QPointF normalised) {
        return image.pixelColor(frame.toCanvas(normalised, size).toPoint());
    };
    const QColor ocean = WorldMapPainter::oceanColour();
    const QColor germany = colourAt(WorldMapGeometry::_mercatorOffset(51.2, 10.4));
    EXPECT_NEAR(germany.green(), AppPalette::current().success.green(), 40);
    EXPECT_GT(germany.green(), germany.red() + 60);
    const QColor coordinates = colourAt(WorldMapGeometry::_mercatorOffset(-30, -60));
    EXPECT_GT(coordinates.red(), coordinates.blue() + 60); // warning amber
    // The unknown code without coordinates is not drawn: its would-be places keep the ocean.
    EXPECT_EQ(colourAt(WorldMapGeometry::_mercatorOffset(37.1, -95.7)), ocean);
    EXPECT_EQ(colourAt({0.5, 0.42}), ocean);
}

TEST_F(WorldMapPainterTest, AnInnerRingIsLandWhicheverWayItIsWound) {
    // A square with a smaller square inside (an enclave's outline inside its neighbour's inner
    // ring), in normalised units; the map's centre is the middle of both.
    const auto square = [](double half, bool clockwise) {
        std::vector<double> ring{0.5 - half, 0.5 - half, 0.5 + half, 0.5 - half,
                                 0.5 + half, 0.5 + half, 0.5 - half, 0.5 + half};
        if (clockwise) {
            std::vector<double> reversed;
            for (size_t i = ring.size(); i >= 2; i -= 2) {
                reversed.push_back(ring[i - 2]);
                reversed.push_back(ring[i - 1]);
            }
            ring = reversed;
        }
        return ring;
    };
    const struct {
        bool outerClockwise;
        bool innerClockwise;
    } cases[] = {{false, true}, {true, false}, {false, false}, {true, true}};
    for (const auto &c : cases) {
        const LandShapes land =
            LandShapes::of({square(0.2, c.outerClockwise), square(0.05, c.innerClockwise)});
        WorldMapPainter frame{.land = &land, .loaded = true, .centre = {0.5, 0.5}, .zoom = 1.0};
        const QSizeF size(400, 400);
        QImage image(size.toSize(), QImage::Format_ARGB32);
        {
            QPainter painter(&image);
            frame.paintBase(painter, size);
        }
        const auto at = [&](double x, double y) {
            return image.pixelColor(frame.toCanvas({x, y}, size).toPoint());
        };
        const QColor landColour = mapLand();
        EXPECT_EQ(at(0.5, 0.5), landColour)
            << "inside the inner ring " << c.outerClockwise << c.innerClockwise;
        EXPECT_EQ(at(0.38, 0.5), landColour) << "between the rings " << c.outerClockwise << c.innerClockwise;
        EXPECT_EQ(at(0.1, 0.1), WorldMapPainter::oceanColour()) << "outside";
    }
}

TEST_F(WorldMapPainterTest, TheConnectionIsDrawnOnlyWhileUpOrComingUp) {
    const LandShapes noLand;
    const QSizeF size(600, 300);
    const QPointF server = WorldMapGeometry::_mercatorOffset(51.2, 10.4);
    const struct {
        VpnStatus status;
        bool serverDot;
    } cases[] = {{VpnStatus::connected, true},
                 {VpnStatus::connecting, true},
                 {VpnStatus::disconnected, false},
                 {VpnStatus::error, false}};
    for (const auto &c : cases) {
        WorldMapPainter frame{.land = &noLand,
                              .loaded = true,
                              .status = c.status,
                              .countryCode = QStringLiteral("de"),
                              .userKnown = true,
                              .userPoint = WorldMapGeometry::_mercatorOffset(35.7, 51.4)};
        QImage image(size.toSize(), QImage::Format_ARGB32);
        {
            QPainter painter(&image);
            frame.paint(painter, size);
        }
        const QColor dot = image.pixelColor(frame.toCanvas(server, size).toPoint());
        EXPECT_EQ(dot != WorldMapPainter::oceanColour(), c.serverDot) << static_cast<int>(c.status);
    }
}

TEST_F(WorldMapPainterTest, RepaintsWhenAnInputButTheRingsChanges) {
    const LandShapes land;
    const LandShapes otherLand;
    const WorldMapPainter base{
        .land = &land, .loaded = true, .markers = {{QStringLiteral("de"), ServerHealth::healthy, 1.0, 2.0}}};
    WorldMapPainter same = base;
    same.land = &otherLand;
    EXPECT_FALSE(same.shouldRepaint(base));
    const std::vector<std::function<void(WorldMapPainter &)>> changes = {
        [](WorldMapPainter &p) { p.loaded = false; },
        [](WorldMapPainter &p) { p.status = VpnStatus::connected; },
        [](WorldMapPainter &p) { p.pulse = 0.01; },
        [](WorldMapPainter &p) { p.countryCode = QStringLiteral("nl"); },
        [](WorldMapPainter &p) { p.serverLatitude = 0.0; },
        [](WorldMapPainter &p) { p.serverLongitude = 0.0; },
        [](WorldMapPainter &p) { p.userKnown = true; },
        [](WorldMapPainter &p) {
            p.userPoint = {0.1, 0.1};
        },
        [](WorldMapPainter &p) {
            p.centre = {0.4, 0.4};
        },
        [](WorldMapPainter &p) { p.zoom = 1.4; },
        [](WorldMapPainter &p) { p.markers.clear(); },
        [](WorldMapPainter &p) { p.markers[0].countryCode = QStringLiteral("DE"); },
        [](WorldMapPainter &p) { p.markers[0].health = ServerHealth::full; },
        [](WorldMapPainter &p) { p.markers[0].latitude.reset(); },
        [](WorldMapPainter &p) { p.markers[0].longitude = 2.5; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        WorldMapPainter changed = base;
        changes[i](changed);
        EXPECT_TRUE(changed.shouldRepaint(base)) << i;
    }
}

TEST_F(WorldMapPainterTest, HealthColoursAreThePalettes) {
    EXPECT_EQ(WorldMapPainter::_healthColor(ServerHealth::healthy), AppPalette::current().success);
    EXPECT_EQ(WorldMapPainter::_healthColor(ServerHealth::busy), AppPalette::current().warning);
    EXPECT_EQ(WorldMapPainter::_healthColor(ServerHealth::full), accentRed());
    AppColors::setDark(false);
    EXPECT_EQ(WorldMapPainter::oceanColour(), QColor::fromRgba(0xFFD3D8E0));
    AppColors::setDark(true);
    EXPECT_EQ(WorldMapPainter::oceanColour(), QColor::fromRgba(0xFF0D0D0F));
}

// The overlay of one frame over a plain background, from the layers given or from new ones; with
// a region, drawn as a repaint of that region draws it (clipped to it, and told of it).
QImage overlayOf(const WorldMapPainter &frame, const QSize &size, const QRegion &within = QRegion(),
                 WorldMapLayers &&layers = WorldMapLayers()) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    if (!within.isEmpty())
        painter.setClipRegion(within);
    frame.paintOverlay(painter, QSizeF(size), within, layers);
    return image;
}

// A repaint of part of the map draws there what the whole frame draws, though it leaves out the
// dots, dashes and arc that do not reach into it.
TEST_F(WorldMapPainterTest, AnOverlayDrawnForARegionIsTheWholeOverlayThere) {
    const LandShapes land;
    const QSize size(900, 360);
    for (const VpnStatus status : {VpnStatus::connected, VpnStatus::connecting, VpnStatus::disconnected}) {
        WorldMapPainter frame = map_test::pulsingFrame(land, status, true);
        frame.pulse = 0.37;
        WorldMapPainter earlier = frame;
        earlier.pulse = 0.2;
        const QImage whole = overlayOf(frame, size);
        // Where a marker sits: at the country centre of Japan, beyond the dots and the arc.
        const QPoint japan =
            frame.toCanvas(WorldMapGeometry::countryPointOrUs(QStringLiteral("jp")), QSizeF(size)).toPoint();
        const QPointF user = frame.toCanvas(frame.userPoint, QSizeF(size));
        const QPointF server = frame.toCanvas(frame.serverPoint(), QSizeF(size));
        const QPoint middle = ((user + server) / 2).toPoint();
        WorldMapLayers layers;
        const QRegion regions[] = {
            WorldMapStep::region(frame, earlier, QSizeF(size), layers),
            QRegion(0, 0, 40, 40),
            QRegion(QRect(200, 100, 300, 8)) | QRect(600, 200, 3, 90),
            QRegion(japan.x() - 2, japan.y() - 2, 4, 4),
            // Across the arc, where a few of its dashes cross.
            QRegion(middle.x() - 30, 0, 7, size.height()) | QRect(middle.x() + 11, 0, 5, size.height()),
        };
        for (const QRegion &region : regions) {
            QImage clipped = whole;
            {
                QPainter painter(&clipped);
                painter.setClipRegion(region);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(0, 0, overlayOf(frame, size, region));
            }
            EXPECT_TRUE(clipped == whole)
                << int(status) << " " << region.boundingRect().x() << "," << region.boundingRect().y();
        }
    }
}

// The dots kept from one frame to the next are those of the frame's step of the cycle, wherever
// the dot has moved since they were made: a frame drawn with them is the frame drawn afresh.
TEST_F(WorldMapPainterTest, KeptDotsAreThoseOfTheFramesStepAndPlace) {
    const LandShapes land;
    const QSize size(900, 360);
    WorldMapLayers layers;
    WorldMapPainter frame = map_test::pulsingFrame(land, VpnStatus::connecting, true);
    const double pulses[] = {0.1, 0.45, 0.1 + 1.0 / 60, 0.1, 0.99};
    for (const bool moved : {false, true}) {
        if (moved)
            frame.userPoint = WorldMapGeometry::_mercatorOffset(48.9, 2.35);
        for (const double pulse : pulses) {
            frame.pulse = pulse;
            QImage kept(size, QImage::Format_ARGB32_Premultiplied);
            kept.fill(Qt::black);
            QPainter painter(&kept);
            frame.paintOverlay(painter, QSizeF(size), QRegion(), layers);
            painter.end();
            EXPECT_TRUE(kept == overlayOf(frame, size)) << "moved " << moved << ", pulse " << pulse;
        }
    }
}

// A pulse frame of each state, once its kept pictures are made, is blended and drawn without
// waking Qt's thread pool: the dashes of a tunnel coming up once woke it hundreds of times a second.
TEST_F(WorldMapPainterTest, APulseFrameWakesNoThreadOfQtsPool) {
    const LandShapes land;
    const QSize size(1600, 640);
    for (const VpnStatus status : {VpnStatus::connecting, VpnStatus::connected, VpnStatus::disconnected}) {
        SCOPED_TRACE(int(status));
        WorldMapPainter frame = map_test::pulsingFrame(land, status, true);
        // Far apart, so that the arc is long and has many dashes.
        frame.userPoint = WorldMapGeometry::_mercatorOffset(37.7, -122.4);
        QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        QPainter painter(&image);
        WorldMapLayers layers;
        frame.pulse = 0.1;
        frame.paintOverlay(painter, QSizeF(size), QRegion(), layers);
        const bool withoutThePool = HeldThreadPool::runsWithoutThePool([&] {
            for (const double pulse : {0.1 + 1.0 / 36, 0.1 + 2.0 / 36}) {
                frame.pulse = pulse;
                frame.paintOverlay(painter, QSizeF(size), QRegion(), layers);
            }
        });
        EXPECT_TRUE(withoutThePool);
    }
}

} // namespace
