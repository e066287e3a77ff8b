#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <vector>

// The trend line of a metric: a smooth curve through the values, scaled so the largest sits a
// tenth of the height below the top, over a fill that fades downward.
struct SparklinePainter {
    std::vector<double> values;
    QColor colour;

    // Empty for fewer than two values or a largest value of 0 or less.
    static std::vector<QPointF> points(const std::vector<double> &values, const QSizeF &size);
    // Cubic curves with both control points at the horizontal midpoint of each step.
    static QPainterPath linePath(const std::vector<QPointF> &points);
    // The same curves, closed down to the bottom edge.
    static QPainterPath fillPath(const std::vector<QPointF> &points, double height);

    void paint(QPainter &painter, const QSizeF &size) const;
};

// A thin strip as wide as its cell allows with the trend of a list of values. It repaints only
// when the values or the colour really change.
class SpeedSparkline : public QWidget {
    Q_OBJECT
public:
    explicit SpeedSparkline(QWidget *parent = nullptr);

    // The colour is read while painting (it follows the theme).
    void setValues(std::vector<double> values, std::function<QColor()> colour);
    const std::vector<double> &values() const { return _values; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<double> _values;
    std::function<QColor()> _colour;
};
