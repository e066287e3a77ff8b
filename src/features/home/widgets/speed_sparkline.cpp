#include "features/home/widgets/speed_sparkline.h"

#include "ui/app_colors.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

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

void SparklinePainter::paint(QPainter &painter, const QSizeF &size) const {
    const std::vector<QPointF> at = points(values, size);
    if (at.empty())
        return;
    QLinearGradient fade(0, 0, 0, size.height());
    fade.setColorAt(0, withAlpha(colour, 0.25));
    fade.setColorAt(1, withAlpha(colour, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fade);
    painter.drawPath(fillPath(at, size.height()));
    QPen line(withAlpha(colour, 0.8), 1.6);
    line.setCapStyle(Qt::RoundCap);
    line.setJoinStyle(Qt::RoundJoin);
    painter.setPen(line);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(linePath(at));
}

SpeedSparkline::SpeedSparkline(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpeedSparkline::setValues(std::vector<double> values, std::function<QColor()> colour) {
    const bool changed = values != _values || !_colour || !colour || _colour() != colour();
    _values = std::move(values);
    _colour = std::move(colour);
    if (changed)
        update();
}

void SpeedSparkline::paintEvent(QPaintEvent *) {
    if (!_colour)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keep the stroke's round caps inside the strip.
    painter.translate(1, 1);
    SparklinePainter{_values, _colour()}.paint(painter, QSizeF(width() - 2, height() - 2));
}
