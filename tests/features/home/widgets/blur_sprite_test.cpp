// The blurred circle's picture is kept for its radius, sigma, colour and pixel ratio: the same four
// find the same picture, and a change of any one of them makes another.
#include "features/home/widgets/blur_sprite.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Spec {
    double radius;
    double sigma;
    QColor colour;
    qreal ratio;
};

TEST(BlurSprite, EachRadiusSigmaColourAndRatioHasAPictureOfItsOwn) {
    const Spec specs[] = {
        {7, 8, QColor(230, 40, 60, 51), 1}, {7, 8, QColor(40, 200, 90, 51), 1},
        {7, 8, QColor(40, 200, 90, 51), 2}, {3, 4, QColor(40, 200, 90), 1},
        {3, 8, QColor(40, 200, 90), 1},
    };
    // Twice over, so that the second round meets the pictures the first one kept.
    for (const int round : {1, 2})
        for (const Spec &spec : specs) {
            SCOPED_TRACE(testing::Message()
                         << "round " << round << ": " << spec.radius << ", " << spec.sigma << ", "
                         << spec.colour.name(QColor::HexArgb).toStdString() << ", " << spec.ratio);
            const QPixmap picture = BlurSprite::pixmap(spec.radius, spec.sigma, spec.colour, spec.ratio);
            EXPECT_EQ(picture.devicePixelRatio(), spec.ratio);
            EXPECT_EQ(picture.width(), int(std::ceil((spec.radius + 3 * spec.sigma) * 2 * spec.ratio)));
            // The middle is the colour, with the blur's share of its alpha (a faint one holds its
            // colour to a few levels of 255 / alpha).
            const QColor middle = picture.toImage().pixelColor(picture.width() / 2, picture.height() / 2);
            ASSERT_GT(middle.alpha(), 0);
            EXPECT_LE(middle.alpha(), spec.colour.alpha());
            const double near = 2 + 255.0 / middle.alpha();
            EXPECT_NEAR(middle.red(), spec.colour.red(), near);
            EXPECT_NEAR(middle.green(), spec.colour.green(), near);
            EXPECT_NEAR(middle.blue(), spec.colour.blue(), near);
            EXPECT_EQ(BlurSprite::pixmap(spec.radius, spec.sigma, spec.colour, spec.ratio).cacheKey(),
                      picture.cacheKey())
                << "the same four find the picture kept";
        }
}

} // namespace
