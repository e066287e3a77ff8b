// The spinner's arc drawn from its kept pictures looks as the arc stroked where it stands, wherever
// its box sits on the device's pixels, and a turn shows one of a fixed number of steps.
#include "ui/widgets/spinner.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const QSize kCanvas(60, 48);

QImage canvas(qreal ratio, const QColor &background) {
    QImage image(kCanvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    return image;
}

// The canvas with one drawing on it under the given transform.
template <typename Draw>
QImage drawn(qreal ratio, const QColor &background, const QTransform &transform, Draw draw) {
    QImage image = canvas(ratio, background);
    QPainter painter(&image);
    painter.setTransform(transform);
    draw(painter);
    return image;
}

// The arc stroked straight onto the canvas at the step's phase, as the spinner has always drawn it.
QImage stroked(const QRectF &box, qreal ratio, const QColor &background, double phase,
               const QTransform &transform = QTransform()) {
    return drawn(ratio, background, transform, [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double sweep = 40 + 230 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
        painter.drawArc(box, static_cast<int>(-phase * 720 * 16), static_cast<int>(-sweep * 16));
    });
}

QImage spun(const QRectF &box, qreal ratio, const QColor &background, double phase,
            const QTransform &transform = QTransform()) {
    return drawn(ratio, background, transform,
                 [&](QPainter &painter) { paintSpinnerArc(painter, box, Qt::white, 2, phase); });
}

int largestDifference(const QImage &a, const QImage &b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

int coveredPixels(const QImage &image) {
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) != 0;
    return covered;
}

TEST(SpinnerArc, LooksAsTheArcStrokedWhereItStands) {
    const QRectF boxes[] = {QRectF(10, 8, 18, 18), QRectF(20.3, 10.7, 16, 16), QRectF(5.5, 5.25, 30, 30)};
    const QColor pill(200, 30, 50);
    for (const qreal ratio : {1.0, 1.5, 2.0})
        for (const QRectF &box : boxes)
            for (int frame = 0; frame < kSpinnerFrames; frame += 7) {
                const double phase = static_cast<double>(frame) / kSpinnerFrames;
                SCOPED_TRACE(testing::Message()
                             << box.x() << "," << box.y() << " at " << ratio << ", frame " << frame);
                // Twice over: made the first time, found kept the second.
                for (int round = 0; round < 2; ++round) {
                    const QImage clear = spun(box, ratio, Qt::transparent, phase);
                    ASSERT_GT(coveredPixels(clear), 0);
                    // Qt flattens an arc a little otherwise at another place under a fractional
                    // ratio: a pixel or two at a cap may be a few levels off. Blended whole rather
                    // than stroke by stroke adds a level either way.
                    EXPECT_LE(largestDifference(clear, stroked(box, ratio, Qt::transparent, phase)), 12);
                    EXPECT_LE(
                        largestDifference(spun(box, ratio, pill, phase), stroked(box, ratio, pill, phase)),
                        13);
                }
            }
}

TEST(SpinnerArc, ATurnShowsOneOfItsSteps) {
    const QRectF box(10, 8, 18, 18);
    const double step = 1.0 / kSpinnerFrames;
    const double phase = 37 * step;
    const QImage shown = spun(box, 1, Qt::transparent, phase);
    EXPECT_TRUE(spun(box, 1, Qt::transparent, phase + step * 0.9) == shown) << "within the step";
    EXPECT_TRUE(spun(box, 1, Qt::transparent, phase + 1) == shown) << "a whole turn later";
    EXPECT_FALSE(spun(box, 1, Qt::transparent, phase + step) == shown) << "the next step";
    // A phase beyond reason shows the first step rather than nothing.
    EXPECT_TRUE(spun(box, 1, Qt::transparent, std::nan("")) == spun(box, 1, Qt::transparent, 0));
    EXPECT_TRUE(spun(box, 1, Qt::transparent, -step * 0.5) == spun(box, 1, Qt::transparent, 1 - step * 0.5));
}

// Under a painter turned, scaled or shifted by part of a pixel the arc is stroked as before, and a
// full cache changes nothing but the time it takes.
TEST(SpinnerArc, ElsewhereItIsStrokedAsBefore) {
    const QRectF box(10, 8, 18, 18);
    const double phase = 11.0 / kSpinnerFrames;
    QTransform turned;
    turned.translate(30, 24).rotate(30).translate(-30, -24);
    const QTransform transforms[] = {turned, QTransform::fromScale(1.3, 1.3),
                                     QTransform::fromTranslate(0.4, 0), QTransform::fromTranslate(3, 2)};
    for (const QTransform &transform : transforms)
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << transform.type() << " at " << ratio);
            EXPECT_EQ(largestDifference(spun(box, ratio, Qt::transparent, phase, transform),
                                        stroked(box, ratio, Qt::transparent, phase, transform)),
                      0);
        }
    const int limit = QPixmapCache::cacheLimit();
    QPixmapCache::setCacheLimit(0);
    EXPECT_EQ(
        largestDifference(spun(box, 2, Qt::transparent, phase), stroked(box, 2, Qt::transparent, phase)), 0);
    QPixmapCache::setCacheLimit(limit);
}

} // namespace
