#pragma once

#include <QColor>
#include <QImage>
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

    // The trend drawn into a transparent picture of the canvas's logical size at this pixel ratio,
    // its curves spanning the plot area: the fill faded from a quarter of the colour at the plot's
    // top to nothing at its bottom, under a 1.6 px line of the colour at 0.8. Null when there is no
    // trend to draw. Made without waking Qt's worker threads (the source says how).
    QImage picture(const QSize &canvas, const QRectF &plot, qreal ratio) const;
};

// A thin strip as wide as its cell allows with the trend of a list of values. It repaints only
// when the values or the colour really change, and draws its trend anew only then: in between it
// shows the picture it kept.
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
    // The trend as last drawn, and what it was drawn for.
    QImage _picture;
    QColor _pictureColour;
    QSize _pictureSize;
    bool _pictureStale = true;
};
