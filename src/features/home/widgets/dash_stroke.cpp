#include "features/home/widgets/dash_stroke.h"

#include <algorithm>
#include <cmath>

namespace {

// One straight segment of the dash in the canvas's device pixels, with how far its stroke runs
// before its start and beyond its end along it: half the width at the dash's two ends (the
// square caps), nothing where it meets the next segment.
struct Segment {
    QPointF from;
    QPointF along; // unit
    QPointF across;
    double begin;
    double end;
};

double coverage(double inside) {
    return std::clamp(inside + 0.5, 0.0, 1.0);
}

} // namespace

MapSprite DashStroke::render(const std::vector<QPointF> &points, double width, const QColor &colour,
                             const QRectF &within, qreal ratio) {
    if (points.size() < 2 || !(width > 0) || colour.alpha() == 0)
        return {};
    const double half = width / 2;
    double left = points.front().x(), right = left, top = points.front().y(), bottom = top;
    for (const QPointF &point : points) {
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        top = std::min(top, point.y());
        bottom = std::max(bottom, point.y());
    }
    // The caps reach half the width beyond the ends, and the antialiased edge half a pixel more.
    const double reach = half + 1;
    const QRectF area = QRectF(QPointF(left - reach, top - reach), QPointF(right + reach, bottom + reach))
                            .intersected(within);
    if (area.isEmpty())
        return {};
    MapSprite sprite = MapSprite::covering(area, ratio);
    // Everything is reckoned on the canvas's device pixels, not the picture's: a dash drawn for a
    // small region is then, pixel for pixel, the dash drawn whole.
    const int originX = static_cast<int>(std::lround(sprite.at.x() * ratio));
    const int originY = static_cast<int>(std::lround(sprite.at.y() * ratio));
    const double halfPixels = half * ratio;
    std::vector<Segment> segments;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const QPointF a = points[i] * ratio;
        const QPointF b = points[i + 1] * ratio;
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (!(length > 1e-9))
            continue;
        const QPointF along = (b - a) / length;
        segments.push_back({a, along, QPointF(-along.y(), along.x()), 0, length});
    }
    if (segments.empty())
        return {};
    segments.front().begin = -halfPixels;
    segments.back().end += halfPixels;

    const float alpha = static_cast<float>(colour.alphaF());
    const float red = static_cast<float>(colour.redF()) * alpha * 255;
    const float green = static_cast<float>(colour.greenF()) * alpha * 255;
    const float blue = static_cast<float>(colour.blueF()) * alpha * 255;
    QImage &image = sprite.image;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QPointF centre(originX + x + 0.5, originY + y + 0.5);
            double covered = 0;
            // Neighbouring segments share the pixels where they meet: their parts add up to one.
            for (const Segment &segment : segments) {
                const QPointF offset = centre - segment.from;
                const double across = QPointF::dotProduct(offset, segment.across);
                const double sideways = coverage(halfPixels - std::abs(across));
                if (sideways <= 0)
                    continue;
                const double at = QPointF::dotProduct(offset, segment.along);
                covered += sideways * coverage(std::min(at - segment.begin, segment.end - at));
            }
            if (covered <= 0)
                continue;
            const auto c = static_cast<float>(std::min(covered, 1.0));
            // All terms are at least 0: adding a half and truncating rounds.
            line[x] = qRgba(static_cast<int>(red * c + 0.5f), static_cast<int>(green * c + 0.5f),
                            static_cast<int>(blue * c + 0.5f), static_cast<int>(alpha * 255 * c + 0.5f));
        }
    }
    return sprite;
}
