#include "features/home/widgets/blur_sprite.h"

#include "ui/painted_pixel_ratio.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>
#include <vector>

namespace {

// The coverage of a blurred disc, 0 to 1 per pixel: the disc drawn with four samples per pixel,
// then blurred along each axis with a Gaussian kernel.
std::vector<float> blurredDisc(int side, double radius, double sigma) {
    const double c = side / 2.0;
    std::vector<float> plane(static_cast<size_t>(side) * side, 0.0f);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            int inside = 0;
            for (double sy : {0.25, 0.75})
                for (double sx : {0.25, 0.75})
                    inside += std::hypot(x + sx - c, y + sy - c) <= radius ? 1 : 0;
            plane[static_cast<size_t>(y) * side + x] = inside / 4.0f;
        }
    const int reach = static_cast<int>(std::ceil(sigma * 3));
    std::vector<double> kernel(static_cast<size_t>(2 * reach + 1));
    double sum = 0;
    for (int i = -reach; i <= reach; ++i)
        sum += kernel[static_cast<size_t>(i + reach)] = std::exp(-(i * i) / (2 * sigma * sigma));
    for (double &k : kernel)
        k /= sum;
    std::vector<float> pass(plane.size(), 0.0f);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double v = 0;
            for (int i = -reach; i <= reach; ++i) {
                const int xi = x + i;
                if (xi >= 0 && xi < side)
                    v += kernel[static_cast<size_t>(i + reach)] * plane[static_cast<size_t>(y) * side + xi];
            }
            pass[static_cast<size_t>(y) * side + x] = static_cast<float>(v);
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            double v = 0;
            for (int i = -reach; i <= reach; ++i) {
                const int yi = y + i;
                if (yi >= 0 && yi < side)
                    v += kernel[static_cast<size_t>(i + reach)] * pass[static_cast<size_t>(yi) * side + x];
            }
            plane[static_cast<size_t>(y) * side + x] = static_cast<float>(v);
        }
    return plane;
}

// What a picture was made for, and where the pixmap cache holds it.
struct Spec {
    double radius = 0;
    double sigma = 0;
    QRgb colour = 0;
    qreal ratio = 1;
    friend bool operator==(const Spec &, const Spec &) = default;
};
struct Kept {
    Spec spec;
    QPixmapCache::Key key;
};

// The map draws a handful of them (the spark, the dots' glows, in each theme, accent and pixel
// ratio), so a short list searched in turn finds them; the oldest goes first.
constexpr size_t kMostKept = 16;

std::vector<Kept> &keptPictures() {
    static std::vector<Kept> kept;
    return kept;
}

} // namespace

QPixmap BlurSprite::pixmap(double radius, double sigma, const QColor &colour, qreal devicePixelRatio) {
    // Found by what it was made for, not by a text built on every call: a spark is drawn on
    // every frame of the pulse.
    const Spec spec{radius, sigma, colour.rgba(), devicePixelRatio};
    std::vector<Kept> &kept = keptPictures();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (!(it->spec == spec))
            continue;
        QPixmap cached;
        if (QPixmapCache::find(it->key, &cached))
            return cached;
        // The cache let it go to make room.
        kept.erase(it);
        break;
    }
    const double logical = (radius + 3 * sigma) * 2;
    const int side = std::max(1, static_cast<int>(std::ceil(logical * devicePixelRatio)));
    const std::vector<float> coverage =
        blurredDisc(side, radius * devicePixelRatio, sigma * devicePixelRatio);
    QImage result(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const double a = coverage[static_cast<size_t>(y) * side + x] * colour.alphaF();
            line[x] = qPremultiply(
                qRgba(colour.red(), colour.green(), colour.blue(), static_cast<int>(std::lround(a * 255))));
        }
    }
    QPixmap picture = QPixmap::fromImage(std::move(result));
    picture.setDevicePixelRatio(devicePixelRatio);
    if (kept.size() >= kMostKept) {
        QPixmapCache::remove(kept.front().key);
        kept.erase(kept.begin());
    }
    kept.push_back({spec, QPixmapCache::insert(picture)});
    return picture;
}

void BlurSprite::paint(QPainter &painter, const QPointF &centre, double radius, double sigma,
                       const QColor &colour) {
    const qreal ratio = paintedPixelRatio(painter);
    const QPixmap sprite = pixmap(radius, sigma, colour, ratio);
    const double half = sprite.width() / ratio / 2;
    painter.drawPixmap(QPointF(centre.x() - half, centre.y() - half), sprite);
}
