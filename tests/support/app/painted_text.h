#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace test {

// One run of text as a painter hands it to its device: the characters (in logical order, with
// any control among them), where its baseline starts and the box it covers, in device pixels.
struct PaintedRun {
    QString text;
    QPointF origin;
    QRectF box;
};

// What was painted of interest to a test: the runs of text and the ellipses.
struct Painting {
    QList<PaintedRun> runs;
    QList<QRectF> ellipses;
};

// What `paint` draws on a painter over a device of the given size.
Painting paintedOn(const QSize &size, const std::function<void(QPainter &)> &paint);
// What the widget and its children draw.
Painting paintedBy(QWidget *widget);

} // namespace test
