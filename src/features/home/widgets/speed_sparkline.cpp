#include "features/home/widgets/speed_sparkline.h"

#include "ui/app_colors.h"
#include "ui/painted_pixel_ratio.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

std::vector<QPointF> SparklinePainter::points(const std::vector<double> &values, const QSizeF &size) {
    if (values.size() < 2)
        return {};
    const double max = *std::max_element(values.begin(), values.end());
    if (max <= 0)
        return {};
    const double w = size.width();
    const double h = size.height();
    const double n = static_cast<double>(values.size());
    std::vector<QPointF> result;
    result.reserve(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        result.emplace_back(static_cast<double>(i) * w / (n - 1), h - (values[i] / max) * h * 0.9);
    return result;
}

namespace {
void addCurves(QPainterPath &path, const std::vector<QPointF> &points) {
    for (size_t i = 1; i < points.size(); ++i) {
        const double m = (points[i - 1].x() + points[i].x()) / 2;
        path.cubicTo(QPointF(m, points[i - 1].y()), QPointF(m, points[i].y()), points[i]);
    }
}
} // namespace

QPainterPath SparklinePainter::linePath(const std::vector<QPointF> &points) {
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(points.front());
    addCurves(path, points);
    return path;
}

QPainterPath SparklinePainter::fillPath(const std::vector<QPointF> &points, double height) {
    QPainterPath path;
    if (points.empty())
        return path;
    path.moveTo(0, height);
    path.lineTo(points.front());
    addCurves(path, points);
    path.lineTo(points.back().x(), height);
    path.closeSubpath();
    return path;
}

namespace {

// A premultiplied pixel times a share of 255, each channel rounded.
QRgb scaled(QRgb pixel, int share) {
    const auto channel = [share](int value) {
        const int product = value * share + 128;
        return (product + (product >> 8)) >> 8;
    };
    return qRgba(channel(qRed(pixel)), channel(qGreen(pixel)), channel(qBlue(pixel)), channel(qAlpha(pixel)));
}

// How much of each device pixel the shape covers, 0 to 255 in the alpha channel, as Qt's own
// rasteriser finds it. Qt hands a fill in one translucent colour of more than about a hundred
// spans (the trend's line) to its global thread pool and waits for it, and waking the pool cost
// far more than the drawing; one opaque colour it blends on the calling thread. So the shapes are
// filled in opaque white, and their colours, the line's and the fill's fade, blended here.
void drawCoverage(QImage &mask, const QPointF &origin, const QPainterPath &path, const QPen &pen,
                  const QBrush &brush) {
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.translate(origin);
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.drawPath(path);
}

} // namespace

QImage SparklinePainter::picture(const QSize &canvas, const QRectF &plot, qreal ratio) const {
    const std::vector<QPointF> at = points(values, plot.size());
    if (at.empty())
        return {};
    QImage image(static_cast<int>(std::ceil(canvas.width() * ratio)),
                 static_cast<int>(std::ceil(canvas.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(ratio);

    // The fill: a quarter of the colour at the plot's top fading to nothing at its bottom, taken at
    // each pixel's centre and blended in premultiplied colour, as Qt's gradients are.
    drawCoverage(mask, plot.topLeft(), fillPath(at, plot.height()), Qt::NoPen, Qt::white);
    const int width = image.width();
    const QRgb top = qPremultiply(withAlpha(colour, 0.25).rgba());
    for (int y = 0; y < image.height(); ++y) {
        const double t = std::clamp(((y + 0.5) / ratio - plot.top()) / plot.height(), 0.0, 1.0);
        const auto fade = [t](int value) { return static_cast<int>(value * (1 - t) + 0.5); };
        const QRgb shade = qRgba(fade(qRed(top)), fade(qGreen(top)), fade(qBlue(top)), fade(qAlpha(top)));
        const auto *cover = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            if (const int share = qAlpha(cover[x]))
                line[x] = scaled(shade, share);
    }

    // The line over it.
    QPen pen(Qt::white, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    drawCoverage(mask, plot.topLeft(), linePath(at), pen, Qt::NoBrush);
    const QRgb ink = qPremultiply(withAlpha(colour, 0.8).rgba());
    for (int y = 0; y < image.height(); ++y) {
        const auto *cover = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int share = qAlpha(cover[x]);
            if (share == 0)
                continue;
            const QRgb over = scaled(ink, share);
            const QRgb under = scaled(line[x], 255 - qAlpha(over));
            line[x] =
                qRgba(std::min(255, qRed(over) + qRed(under)), std::min(255, qGreen(over) + qGreen(under)),
                      std::min(255, qBlue(over) + qBlue(under)), std::min(255, qAlpha(over) + qAlpha(under)));
        }
    }
    return image;
}

SpeedSparkline::SpeedSparkline(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpeedSparkline::setValues(std::vector<double> values, std::function<QColor()> colour) {
    const bool changed = values != _values || !_colour || !colour || _colour() != colour();
    if (values != _values)
        _pictureStale = true;
    _values = std::move(values);
    _colour = std::move(colour);
    if (changed)
        update();
}

void SpeedSparkline::paintEvent(QPaintEvent *) {
    if (!_colour)
        return;
    QPainter painter(this);
    const QColor colour = _colour();
    const qreal ratio = paintedPixelRatio(painter);
    // The colour follows the theme, and the pixel ratio the screen or the picture painted into.
    if (_pictureStale || colour != _pictureColour || size() != _pictureSize ||
        (!_picture.isNull() && _picture.devicePixelRatio() != ratio)) {
        // Keep the stroke's round caps inside the strip.
        _picture =
            SparklinePainter{_values, colour}.picture(size(), QRectF(1, 1, width() - 2, height() - 2), ratio);
        _pictureColour = colour;
        _pictureSize = size();
        _pictureStale = false;
    }
    // On whole device pixels at the picture's own ratio: a plain copy, no shape filled.
    painter.drawImage(QPointF(0, 0), _picture);
}
