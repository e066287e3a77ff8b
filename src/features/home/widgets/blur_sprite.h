#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>

class QPainter;

// A filled circle seen through a Gaussian blur, drawn from a picture made once per radius, sigma,
// colour and pixel ratio and kept in the pixmap cache under a key of those four (QPainter has no
// mask blur, and blurring every frame would be costly).
class BlurSprite {
public:
    BlurSprite() = delete;

    // Draws the blurred circle centred on the point.
    static void paint(QPainter &painter, const QPointF &centre, double radius, double sigma,
                      const QColor &colour);
    // The picture itself: premultiplied, (radius + 3 sigma) × 2 logical pixels square.
    static QPixmap pixmap(double radius, double sigma, const QColor &colour, qreal devicePixelRatio);
};
