// A dash drawn by hand looks as Qt's own stroke of it does, covers only the area it is asked for,
// and wakes no thread of Qt's pool.
#include "features/home/widgets/dash_stroke.h"
#include "features/home/widgets/world_map_arc.h"
#include "support/held_thread_pool.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Alpha 140 of 255 leaves the ink see-through, so a pixel painted twice comes out darker than one
// painted once and the comparison with Qt's stroke picks it up. An opaque ink would hide such
// overlaps.
const QColor kInk(230, 40, 60, 140);
// In device pixels this is 1.6, 2.4 and 3.2 at the ratios 1.0, 1.5 and 2.0, never a whole number,
// so a straight dash cannot have both its long edges on pixel boundaries.
constexpr double kWidth = 1.6;
const QSize kCanvas(120, 90);

// The image is sized in device pixels but painted in logical ones: at ratio 1.5 it holds 180 by
// 135 pixels, while a painter on it still works in 120 by 90. The fill is needed because a new
// QImage starts with undefined contents.
QImage blank(qreal ratio) {
    QImage image(kCanvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The reference picture. The list must hold at least one point, since the path starts from its
// front.
QImage strokedByQt(const std::vector<QPointF> &points, qreal ratio) {
    QImage image = blank(ratio);
    QPainterPath path(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The square cap lengthens the dash by half the width at each end, so one of 8 covers 8 + 2 *
    // 0.8 = 9.6 along its line. The hand-made stroke has to match this cap and the bevel join, or
    // the comparison fails at the ends and bends.
    painter.setPen(QPen(kInk, kWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(path);
    return image;
}

QImage drawnByHand(const std::vector<QPointF> &points, qreal ratio, const QRectF &within) {
    QImage image = blank(ratio);
    QPainter painter(&image);
    // The points and the area are logical coordinates, and the ratio tells the renderer how finely
    // to make its picture. The sprite puts itself in place when painted, so no offset is passed
    // here.
    DashStroke::render(points, kWidth, kInk, within, ratio).paint(painter);
    return image;
}

const QRectF kWhole(0, 0, kCanvas.width(), kCanvas.height());

struct Compared {
    int largest = 0;
    double mean = 0; // over the pixels either picture covers
    int covered = 0;
};

// Both images must have the same size, because the second is read at the first one's coordinates.
// Pixels that are clear in both are skipped; counting them would let the empty canvas pull the
// mean towards 0 and hide a poor match.
Compared compare(const QImage &qt, const QImage &hand) {
    Compared result;
    long total = 0;
    for (int y = 0; y < qt.height(); ++y)
        for (int x = 0; x < qt.width(); ++x) {
            const QRgb a = qt.pixel(x, y);
            const QRgb b = hand.pixel(x, y);
            if (qAlpha(a) == 0 && qAlpha(b) == 0)
                continue;
            ++result.covered;
            // A pixel's difference is that of its worst channel, not a sum: differences of 3, 5, 0
            // and 1 count as 5.
            const int d = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                    std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            result.largest = std::max(result.largest, d);
            total += d;
        }
    // With no covered pixel the mean stays 0, which would read as a perfect match. Callers
    // therefore check the covered count first.
    if (result.covered > 0)
        result.mean = double(total) / result.covered;
    return result;
}

struct Dash {
    std::string name;
    std::vector<QPointF> points;
};

// The positions are mostly off the pixel grid, so the edges need partial coverage: the dash across
// at y 30.6 reaches from 29.8 to 31.4. The arcs add dashes of more than one direction, and the
// last one is 2.5 long instead of 8, as happens where a curve ends inside a dash.
std::vector<Dash> dashes() {
    const WorldMapArc arc(QPointF(10, 80), QPointF(110, 60));
    const WorldMapArc steep(QPointF(20, 85), QPointF(60, 10));
    return {
        {"across", {{20.3, 30.6}, {28.3, 30.6}}},
        {"down", {{50.5, 10.2}, {50.5, 18.2}}},
        {"diagonal", {{70.1, 20.4}, {75.76, 26.06}}},
        {"on whole pixels", {{10, 60}, {18, 60}}},
        {"shallow", {{30.25, 50.7}, {38.1, 52.9}}},
        {"the curve's start", arc.pointsOf(0, 8)},
        {"the curve's top", arc.pointsOf(arc.length() / 2 - 4, arc.length() / 2 + 4)},
        {"a steep curve", steep.pointsOf(steep.length() * 0.3, steep.length() * 0.3 + 8)},
        {"a cut-off end", arc.pointsOf(arc.length() - 2.5, arc.length())},
    };
}

TEST(DashStroke, LooksAsQtsStrokeOfTheDash) {
    for (const qreal ratio : {1.0, 1.5, 2.0})
        for (const Dash &dash : dashes()) {
            SCOPED_TRACE(dash.name + " at " + std::to_string(ratio));
            const Compared c =
                compare(strokedByQt(dash.points, ratio), drawnByHand(dash.points, ratio, kWhole));
            // Two empty pictures would differ by 0 and pass both limits below.
            ASSERT_GT(c.covered, 0);
            // Qt reckons each edge pixel's share by area, this by distance: a few levels apart at
            // the corners, where Qt also tints a few pixels more, very faintly.
            EXPECT_LE(c.largest, 10);
            EXPECT_LT(c.mean, 4);
        }
}

// A dash drawn for part of the canvas is, there, the dash drawn whole, and covers no more; one
// that reaches nowhere into the part makes no picture.
TEST(DashStroke, DrawsOnlyWithinTheAreaAndThereAsTheWholeDash) {
    const WorldMapArc arc(QPointF(10, 80), QPointF(110, 60));
    const std::vector<QPointF> points = arc.pointsOf(20, 28);
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage whole = drawnByHand(points, ratio, kWhole);
        // The edges at 27.5 and 25.3 cut through a pixel at ratio 1. At ratio 2 the first falls on
        // a boundary, 55, and the second still does not, 50.6, so both kinds of cut are tried.
        const QRectF parts[] = {QRectF(10, 40, 17.5, 60), QRectF(25.3, 0, 3, 90), QRectF(0, 0, 120, 2)};
        for (const QRectF &part : parts) {
            SCOPED_TRACE(std::to_string(part.x()) + " at " + std::to_string(ratio));
            const MapSprite sprite = DashStroke::render(points, kWidth, kInk, part, ratio);
            // The expected area comes from the uncut sprite, cut down to the part afterwards. The
            // sprite under test got the part from the start, so the two arrive at it in different
            // ways.
            const QRectF reached =
                DashStroke::render(points, kWidth, kInk, kWhole, ratio).area().intersected(part);
            if (reached.isEmpty()) {
                EXPECT_TRUE(sprite.image.isNull());
                continue;
            }
            ASSERT_FALSE(sprite.image.isNull());
            // What the dash reaches of the part, rounded out to whole device pixels and no further.
            const QRectF area = sprite.area();
            EXPECT_TRUE(area.contains(reached));
            // One device pixel is 1 / ratio logical units. A reached edge at 27.5 may grow to 28
            // at ratio 1, a slack of 0.5, but a whole extra row or column fails.
            EXPECT_LT(reached.left() - area.left(), 1 / ratio);
            EXPECT_LT(reached.top() - area.top(), 1 / ratio);
            EXPECT_LT(area.right() - reached.right(), 1 / ratio);
            EXPECT_LT(area.bottom() - reached.bottom(), 1 / ratio);
            QImage drawn = blank(ratio);
            {
                // The inner block ends the painter before the image is read back below.
                QPainter painter(&drawn);
                sprite.paint(painter);
            }
            // The area goes back to device pixels. Rounding rather than truncating matters, as a
            // product that lands just under a whole number would otherwise give a rectangle one
            // pixel off.
            const QRect pixels(QPoint(std::lround(area.left() * ratio), std::lround(area.top() * ratio)),
                               sprite.image.size());
            // No tolerance here: cutting the area may not change how a pixel inside it is shaded.
            EXPECT_TRUE(drawn.copy(pixels) == whole.copy(pixels));
            // The strays are counted and checked once, so a failure gives one number instead of a
            // message per pixel.
            int outside = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    outside += !pixels.contains(x, y) && qAlpha(drawn.pixel(x, y)) != 0;
            EXPECT_EQ(outside, 0);
        }
    }
}

// A null image is how the renderer says there is nothing to paint. The cases are no points, a
// single point, points that all coincide and so have no direction, no width, a clear colour, and
// an area the dash does not reach.
TEST(DashStroke, NothingToDrawMakesNoPicture) {
    const std::vector<QPointF> dash{{20, 30}, {28, 30}};
    EXPECT_TRUE(DashStroke::render({}, kWidth, kInk, kWhole, 1).image.isNull());
    EXPECT_TRUE(DashStroke::render({{20, 30}}, kWidth, kInk, kWhole, 1).image.isNull());
    EXPECT_TRUE(DashStroke::render({{20, 30}, {20, 30}, {20, 30}}, kWidth, kInk, kWhole, 1).image.isNull());
    EXPECT_TRUE(DashStroke::render(dash, 0, kInk, kWhole, 1).image.isNull());
    // NaN compares false with everything, so a plain test for a width of 0 or less would let it
    // through.
    EXPECT_TRUE(DashStroke::render(dash, std::nan(""), kInk, kWhole, 1).image.isNull());
    EXPECT_TRUE(DashStroke::render(dash, kWidth, Qt::transparent, kWhole, 1).image.isNull());
    EXPECT_TRUE(DashStroke::render(dash, kWidth, kInk, QRectF(60, 60, 10, 10), 1).image.isNull());
    // A repeated point in the middle of a dash is passed over.
    const std::vector<QPointF> repeated{{20, 30}, {24, 30}, {24, 30}, {28, 30}};
    EXPECT_TRUE(drawnByHand(repeated, 1, kWhole) == drawnByHand(dash, 1, kWhole));
}

TEST(DashStroke, WakesNoThreadOfQtsPool) {
    // The arc is long and the image holds 3840 by 1440 device pixels, so the run paints many
    // dashes on a large surface and not just one small one.
    const WorldMapArc arc(QPointF(10, 700), QPointF(1900, 600));
    const bool withoutThePool = HeldThreadPool::runsWithoutThePool([&] {
        QImage image(QSize(1920, 720) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(Qt::black);
        QPainter painter(&image);
        // Dashes of 8 start every 20, leaving 12 between them. The last may start less than 8
        // before the end, so the arc can be asked for points past its own length.
        for (double at = 0; at < arc.length(); at += 20)
            DashStroke::render(arc.pointsOf(at, at + 8), kWidth, kInk, QRectF(0, 0, 1920, 720), 2)
                .paint(painter);
    });
    EXPECT_TRUE(withoutThePool);
}

} // namespace
