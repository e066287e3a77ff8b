/*
 * Blends filled, antialiased circles into one sprite just large enough for the largest of them.
 * Radii and the centre come in logical pixels and are scaled by the ratio, after which all the
 * work is in image pixels. Each ring is blended over the result of those before it, so their order
 * matters. An empty list still returns a sprite, with nothing drawn on it.
 */
#include "features/home/widgets/pulse_rings.h"

#include <algorithm>
#include <cmath>

MapSprite PulseRings::render(const QPointF &centre, const std::vector<Ring> &rings, qreal ratio) {
    double reach = 0;
    for (const Ring &ring : rings)
        reach = std::max(reach, ring.radius);
    // One more logical pixel for the antialiased edge.
    MapSprite sprite = MapSprite::around(centre, reach + 1, ratio);
    QImage &image = sprite.image;
    // The centre measured from the image's own corner, in image pixels.
    const double cx = centre.x() * ratio - sprite.at.x() * ratio;
    const double cy = centre.y() * ratio - sprite.at.y() * ratio;
    for (const Ring &ring : rings) {
        const double r = ring.radius * ratio;
        // Written as a negation so that a radius that is not a number is skipped too.
        if (!(r > 0) || ring.colour.alpha() == 0)
            continue;
        const float alpha = static_cast<float>(ring.colour.alphaF());
        // Colours are multiplied by alpha up front, as the blend below works on premultiplied
        // channels.
        const float red = static_cast<float>(ring.colour.redF()) * alpha * 255;
        const float green = static_cast<float>(ring.colour.greenF()) * alpha * 255;
        const float blue = static_cast<float>(ring.colour.blueF()) * alpha * 255;
        // The edge fades over one pixel: with r = 10 a pixel centre 9.5 away has coverage 1, one
        // 10 away 0.5 and one 10.5 away 0.
        const double outer = r + 0.5;
        const double inner = std::max(0.0, r - 0.5);
        const int firstRow = std::max(0, static_cast<int>(std::floor(cy - outer)));
        const int lastRow = std::min(image.height() - 1, static_cast<int>(std::ceil(cy + outer)));
        for (int y = firstRow; y <= lastRow; ++y) {
            const double dy = y + 0.5 - cy;
            // Rounding outwards can add a row beyond the circle, for which the square root below
            // would have a negative argument.
            if (std::abs(dy) >= outer)
                continue;
            const double half = std::sqrt(outer * outer - dy * dy);
            // Pixels whose centre lies within r - 0.5 are wholly covered.
            const double innerHalf = inner * inner > dy * dy ? std::sqrt(inner * inner - dy * dy) : -1.0;
            const int firstColumn = std::max(0, static_cast<int>(std::floor(cx - half)));
            const int lastColumn = std::min(image.width() - 1, static_cast<int>(std::ceil(cx + half)));
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = firstColumn; x <= lastColumn; ++x) {
                const double dx = x + 0.5 - cx;
                const double coverage = std::abs(dx) <= innerHalf
                                            ? 1.0
                                            : std::clamp(outer - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
                if (coverage <= 0)
                    continue;
                const auto c = static_cast<float>(coverage);
                // A white ring of alpha 0.5 over opaque black, wholly covered: red is 127.5 + 0 +
                // 0.5, cut to 128, and alpha 127.5 + 127.5 + 0.5, cut to 255.
                const float keep = 1 - alpha * c;
                const QRgb below = line[x];
                // Both terms are at least 0: adding a half and truncating rounds.
                const auto channel = [&](float own, int under) {
                    return std::min(255, static_cast<int>(own * c + under * keep + 0.5f));
                };
                line[x] = qRgba(channel(red, qRed(below)), channel(green, qGreen(below)),
                                channel(blue, qBlue(below)), channel(alpha * 255, qAlpha(below)));
            }
        }
    }
    return sprite;
}
