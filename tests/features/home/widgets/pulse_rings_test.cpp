// The rings drawn pixel by pixel look as the same circles filled by Qt: the same colours, the
// same size, edges that differ by no more than antialiasing does.
#include "features/home/widgets/pulse_rings.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference compare(const QImage &a, const QImage &b) {
    Difference d;
    qint64 total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, most);
            total += most;
        }
    d.mean = double(total) / (a.width() * a.height());
    return d;
}

QImage canvas(qreal ratio) {
    QImage image(QSize(120, 90) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0x20, 0x30, 0x40));
    return image;
}

} // namespace

TEST(PulseRings, LookAsTheCirclesQtFills) {
    const std::vector<PulseRings::Ring> rings = {
        {6.0, QColor(230, 40, 60, 60)},
        {12.7, QColor(230, 40, 60, 40)},
        {25.9, QColor(40, 200, 90, 12)},
        {19.25, QColor(255, 255, 255, 255)},
    };
    for (const qreal ratio : {1.0, 1.5, 2.0})
        for (const QPointF centre : {QPointF(60, 45), QPointF(60.3, 44.71), QPointF(33.5, 50.25)}) {
            SCOPED_TRACE(testing::Message() << ratio << " at " << centre.x() << "," << centre.y());
            QImage byQt = canvas(ratio);
            {
                QPainter painter(&byQt);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                for (const PulseRings::Ring &ring : rings) {
                    painter.setBrush(ring.colour);
                    painter.drawEllipse(centre, ring.radius, ring.radius);
                }
            }
            QImage ours = canvas(ratio);
            {
                QPainter painter(&ours);
                PulseRings::render(centre, rings, ratio).paint(painter);
            }
            const Difference d = compare(ours, byQt);
            // Only edge pixels differ, each by a share of its coverage.
            EXPECT_LE(d.largest, 32);
            EXPECT_LT(d.mean, 0.3);
        }
}

TEST(PulseRings, ThePictureHoldsTheLargestRingAndNothingElse) {
    const MapSprite sprite =
        PulseRings::render(QPointF(10.25, 20.5), {{3, Qt::red}, {8, QColor(0, 0, 255, 128)}}, 2);
    EXPECT_EQ(sprite.image.devicePixelRatio(), 2);
    const QRectF area = sprite.area();
    EXPECT_LE(area.left(), 10.25 - 9);
    EXPECT_GE(area.left(), 10.25 - 9.5);
    EXPECT_LE(area.bottom(), 20.5 + 9.5);
    // The corners lie beyond every ring; the middle is the red ring under the blue.
    EXPECT_EQ(sprite.image.pixel(0, 0), 0u);
    const QColor middle = sprite.image.pixelColor(sprite.image.width() / 2, sprite.image.height() / 2);
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_NEAR(middle.red(), 127, 2);
    EXPECT_NEAR(middle.blue(), 128, 2);

    // No rings, or rings of no size: an empty picture, not a crash.
    EXPECT_TRUE(PulseRings::render(QPointF(5, 5), {}, 1).image.isNull() ||
                PulseRings::render(QPointF(5, 5), {}, 1).image.pixel(0, 0) == 0u);
    const MapSprite none = PulseRings::render(QPointF(5, 5), {{0, Qt::red}, {-3, Qt::red}}, 1);
    for (int y = 0; y < none.image.height(); ++y)
        for (int x = 0; x < none.image.width(); ++x)
            EXPECT_EQ(none.image.pixel(x, y), 0u);
}
