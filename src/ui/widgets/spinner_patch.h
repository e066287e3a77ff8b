#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

// A painted control's spinner as the control's own opaque child: the arc over the control's plain
// fill where it stands. A turn comes sixty times a second; painted by the control it would paint
// the control and every widget beneath it each time, painted here it paints this patch alone.
// Mouse and keyboard go through to the control, and assistive technology sees only the control.
class SpinnerPatch : public QWidget {
    Q_OBJECT
public:
    // fill: the control's colour under the arc, read while it paints (it follows a hover or a
    // theme). It must be opaque.
    SpinnerPatch(QWidget *control, std::function<QColor()> fill, QColor ink, double strokeWidth);

    // Covers the arc's box (the control's coordinates) and the reach of its round caps.
    void place(const QRectF &arcBox);
    // The turn, 0 to 1; repaints the patch.
    void setPhase(double phase);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> _fill;
    QColor _ink;
    double _strokeWidth;
    // In the patch's own coordinates.
    QRectF _arcBox;
    double _phase = 0;
};
