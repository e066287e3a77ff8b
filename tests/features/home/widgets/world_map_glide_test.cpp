// The map's frames while its camera glides: what it keeps between frames (the card's rounded shape
// and border, the picture it paints the land into) never shows as a difference from a frame made
// from nothing, whatever the theme or pixel ratio, and only the moving part is made again.
#include "features/home/widgets/world_map_widget.h"
#include "map_test_frames.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr double kRadius = 14;

WorldMapInputs inputs(VpnStatus status) {
    return {.status = status,
            .countryCode = QStringLiteral("de"),
            .serverLatitude = 50.1,
            .serverLongitude = 8.7,
            .userLatitude = 35.7,
            .userLongitude = 51.4,
            .markers = {{QStringLiteral("de"), ServerHealth::healthy, 50.1, 8.7},
                        {QStringLiteral("nl"), ServerHealth::busy, std::nullopt, std::nullopt},
                        {QStringLiteral("tr"), ServerHealth::full, std::nullopt, std::nullopt}}};
}

QImage blank(const QSize &size, qreal ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The frame as the map paints it, with whatever it has kept.
QImage shown(WorldMapWidget &map, qreal ratio) {
    QImage image = blank(map.size(), ratio);
    map.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The same frame made from nothing.
QImage fromNothing(const WorldMapWidget &map, qreal ratio) {
    QImage image = blank(map.size(), ratio);
    const WorldMapPainter frame = map.painter();
    QPainter painter(&image);
    WorldMapWidget::paintFrame(painter, WorldMapWidget::renderBase(frame, map.size(), ratio, kRadius, true),
                               frame, map.size(), kRadius);
    return image;
}

// Where two pictures of one size differ: how many pixels, the largest difference of a channel, and
// the first such pixel.
std::string difference(const QImage &a, const QImage &b) {
    int count = 0;
    int largest = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            if (count++ == 0)
                first = QPoint(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return QStringLiteral("%1 pixels differ, by up to %2, first at %3,%4")
        .arg(count)
        .arg(largest)
        .arg(first.x())
        .arg(first.y())
        .toStdString();
}

class WorldMapGlideTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppColors::setDark(true);
        map = std::make_unique<WorldMapWidget>();
        map->setAttribute(Qt::WA_DontShowOnScreen);
        map->setFrame(kRadius, true);
        map->resize(900, 360);
        map->show();
        map->setPulse(0.3);
        map->setInputs(inputs(VpnStatus::disconnected));
        ASSERT_TRUE(test::waitUntil([&] { return map->loaded() && !map->cameraMoving(); }, 10000));
        // Connecting frames the server with the user: the camera glides to a new centre and zoom.
        map->setInputs(inputs(VpnStatus::connecting));
        ASSERT_TRUE(map->cameraMoving());
    }
    void TearDown() override { AppColors::setDark(true); }

    std::unique_ptr<WorldMapWidget> map;
};

TEST_F(WorldMapGlideTest, AGlideFrameIsTheFrameMadeFromNothing) {
    // Every theme and ratio meets the pictures the previous ones left behind, at the same camera
    // positions: a kept picture that missed any change shows here.
    for (const qreal ratio : {1.0, 2.0}) {
        for (const bool dark : {true, false, true}) {
            AppColors::setDark(dark);
            MapCameraView previous{};
            for (const double t : {0.1, 0.35, 0.6, 0.9}) {
                map->holdCameraForTesting(t);
                const MapCameraView camera = map->displayedCamera();
                ASSERT_NE(camera, previous) << "the camera moves between these frames";
                previous = camera;
                const QImage expected = fromNothing(*map, ratio);
                const QImage frame = shown(*map, ratio);
                ASSERT_EQ(frame.size(), expected.size());
                EXPECT_TRUE(frame == expected) << difference(frame, expected) << ": ratio " << ratio
                                               << (dark ? " dark" : " light") << " t " << t;
                // And the frame drawn straight from nothing, markers and all.
                const map_test::Difference drawn = map_test::difference(
                    frame, map_test::drawnFromNothing(map->painter(), map->size(), ratio, kRadius, true));
                EXPECT_LE(drawn.largest, map_test::kTolerance) << drawn.text() << ": ratio " << ratio;
                // The corners are cut away to the dashboard behind; the middle is map.
                const QPoint middle(frame.width() / 2, frame.height() / 2);
                EXPECT_EQ(frame.pixel(0, 0), AppPalette::current().windowBackground.rgba());
                EXPECT_NE(frame.pixel(middle), AppPalette::current().windowBackground.rgba());
            }
        }
    }
}

TEST_F(WorldMapGlideTest, AGlideFrameMakesTheLandAgainButNotTheCardsShape) {
    map->holdCameraForTesting(0.05);
    map->repaint();
    const int shapes = map->chromeBuildsForTesting();
    const int bases = map->baseRendersForTesting();
    ASSERT_GE(shapes, 1);
    for (const double t : {0.2, 0.4, 0.6, 0.8, 1.0}) {
        map->holdCameraForTesting(t);
        map->repaint();
    }
    EXPECT_EQ(map->baseRendersForTesting(), bases + 5) << "the land moves on every frame";
    EXPECT_EQ(map->chromeBuildsForTesting(), shapes) << "the card's shape stays through the glide";

    // A frame with the camera where it was takes the whole base as it is.
    map->repaint();
    EXPECT_EQ(map->baseRendersForTesting(), bases + 5);

    // What the shape shows changes: it is made again, once for each change.
    const struct {
        const char *change;
        std::function<void()> make;
    } changes[] = {
        {"theme", [] { AppColors::setDark(false); }},
        {"size", [&] { map->resize(880, 360); }},
        {"border", [&] { map->setFrame(kRadius, false); }},
        {"corners", [&] { map->setFrame(10, false); }},
    };
    int expected = shapes;
    for (const auto &c : changes) {
        c.make();
        map->repaint();
        map->repaint();
        EXPECT_EQ(map->chromeBuildsForTesting(), ++expected) << c.change;
    }
}

} // namespace
