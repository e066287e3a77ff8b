// The trend's kept picture looks as the trend Qt draws straight onto the strip: the same curve,
// fill and line, pixels apart by no more than rounding.
#include "features/home/widgets/speed_sparkline.h"
#include "ui/app_colors.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The trend as the sparkline drew it before it kept a picture: the gradient and the translucent
// line filled by Qt onto what lies beneath.
void drawDirectly(QPainter &painter, const SparklinePainter &trend, const QSizeF &size) {
    // The caller has already moved the painter to the plot's corner, so the points, the gradient
    // and both paths count from (0, 0) and take the plot's size, not the strip's.
    const std::vector<QPointF> at = SparklinePainter::points(trend.values, size);
    if (at.empty())
        return;
    // The fade spans the plot's whole height rather than starting at the curve, so the fill
    // beneath a low stretch of the curve begins at an already paler shade.
    QLinearGradient fade(0, 0, 0, size.height());
    fade.setColorAt(0, withAlpha(trend.colour, 0.25));
    fade.setColorAt(1, withAlpha(trend.colour, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fade);
    painter.drawPath(SparklinePainter::fillPath(at, size.height()));
    // The line goes on after the fill; in the other order the translucent fill would tint the
    // line.
    QPen line(withAlpha(trend.colour, 0.8), 1.6);
    line.setCapStyle(Qt::RoundCap);
    line.setJoinStyle(Qt::RoundJoin);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(SparklinePainter::linePath(at));
}

QImage canvas(const QSize &size, qreal ratio, const QColor &background) {
    // Rounded up so that a fraction of a device pixel still gets a whole one: 158 × 16 at 1.5 is
    // exactly 237 × 24, while a width of 101 would become 152. The test expects picture() to
    // arrive at the same size.
    QImage image(QSize(std::ceil(size.width() * ratio), std::ceil(size.height() * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    return image;
}

struct Difference {
    int largest = 0;
    int inked = 0; // pixels the trend changed
};

// Both images must be of one size: ours sets the loops' bounds and the reference is read at the
// same places. Ink is counted in the reference, so it tells that Qt drew a trend, and the largest
// difference then ties ours to it.
Difference compare(const QImage &ours, const QImage &reference, const QColor &background) {
    Difference d;
    const QRgb plain = background.rgba();
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb p = ours.pixel(x, y), q = reference.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, most);
            d.inked += q != plain ? 1 : 0;
        }
    return d;
}

struct Shape {
    const char *name;
    std::vector<double> values;
};

} // namespace

TEST(SparklinePicture, LooksAsTheTrendQtDrawsStraightOntoTheStrip) {
    std::vector<double> rising, spiky;
    for (int i = 0; i < 30; ++i) {
        // Each step adds 40000 and the sine takes back at most 18000, so the values rise
        // throughout.
        rising.push_back(1e5 + 4e4 * i + 9e3 * std::sin(i * 1.3));
        // Spikes at i = 3, 10, 17 and 24, about 35 to 45 times the values between them, make the
        // curve turn steeply.
        spiky.push_back(i % 7 == 3 ? 9.4e6 : 2.1e5 + 3e4 * (i % 3));
    }
    const Shape shapes[] = {
        {"flat", std::vector<double>(30, 86)},
        {"rising", rising},
        {"spiky", spiky},
        {"two values", {3.2e6, 1.1e6}},
    };
    // The strip's trends in both themes: green, the accent's red, a latency's amber.
    const QColor colours[] = {QColor(0x22, 0xC5, 0x5E), QColor(0xE1, 0x1D, 0x48), QColor(0xF5, 0x9E, 0x0B)};
    const QColor backgrounds[] = {QColor(0x16, 0x16, 0x1A), QColor(0xFF, 0xFF, 0xFF)};
    const QSize size(158, 16);
    // A margin of one pixel leaves 156 × 14 for the curve; the line, 1.6 wide, reaches 0.8 beyond
    // its middle and so stays on the strip.
    const QRectF plot(1, 1, size.width() - 2, size.height() - 2);
    for (const Shape &shape : shapes)
        for (const qreal ratio : {1.0, 1.5, 2.0})
            for (const QColor &colour : colours)
                for (const QColor &background : backgrounds) {
                    SCOPED_TRACE(testing::Message()
                                 << shape.name << " at " << ratio << " in " << qPrintable(colour.name())
                                 << " over " << qPrintable(background.name()));
                    const SparklinePainter trend{shape.values, colour};
                    QImage reference = canvas(size, ratio, background);
                    {
                        QPainter painter(&reference);
                        painter.setRenderHint(QPainter::Antialiasing);
                        painter.translate(plot.topLeft());
                        drawDirectly(painter, trend, plot.size());
                    }
                    const QImage picture = trend.picture(size, plot, ratio);
                    ASSERT_FALSE(picture.isNull());
                    EXPECT_EQ(picture.size(), reference.size());
                    EXPECT_EQ(picture.devicePixelRatio(), ratio);
                    QImage ours = canvas(size, ratio, background);
                    {
                        QPainter painter(&ours);
                        // Picture and canvas share a device pixel ratio, so pixels land one on one
                        // and nothing is resampled. Here fill and line were blended with each
                        // other first and then laid over the background; the reference blends each
                        // onto the background in turn. Both orders give the same colour but for
                        // rounding, hence the small limit below.
                        painter.drawImage(QPointF(0, 0), picture);
                    }
                    const Difference d = compare(ours, reference, background);
                    // A trend was drawn at all, and only rounding tells the two apart.
                    EXPECT_GT(d.inked, size.width() * ratio);
                    EXPECT_LE(d.largest, 3);
                }
}

TEST(SparklinePicture, IsNullWithoutATrend) {
    const QSize size(100, 16);
    const QRectF plot(1, 1, 98, 14);
    // No values, a single one, all zeros and all negative: none of these makes a trend, and a null
    // image tells the caller so.
    for (const std::vector<double> &values : {std::vector<double>{}, std::vector<double>{5},
                                              std::vector<double>{0, 0, 0}, std::vector<double>{-2, -1}}) {
        const SparklinePainter trend{values, Qt::green};
        EXPECT_TRUE(trend.picture(size, plot, 1).isNull()) << values.size();
    }
}
