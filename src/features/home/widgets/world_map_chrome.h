#pragma once

#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QRgb>
#include <QSize>

class QPainter;

// The card's rounded shape over a picture of the map: the corners cut away and the border. Neither
// moves while the camera glides, so both are built once for a shape and laid over every frame's
// picture: the corners as a ready path, the border as a ready picture (stroking it anew would
// rasterise the whole outline each frame).
class WorldMapChrome {
public:
    struct Shape {
        QSize size;
        qreal ratio = 1.0;
        double cornerRadius = 0;
        bool border = false;
        QRgb outline = 0;

        friend bool operator==(const Shape &, const Shape &) = default;
    };

    WorldMapChrome() = default;
    explicit WorldMapChrome(const Shape &shape);

    const Shape &shape() const { return _shape; }
    // The part of the card that the map's markers and moving parts are drawn within: all of it, but
    // the outermost pixel of a card with rounded corners.
    QRectF inside() const { return inside(_shape.size, _shape.cornerRadius); }
    static QRectF inside(const QSize &size, double cornerRadius);
    // Whether a picture of a card this size covers every pixel of the rectangle: it does but in
    // the squares of its cut corners.
    static bool covers(const QSize &size, double cornerRadius, const QRect &rect);
    // Over a picture of the shape's size and pixel ratio: cuts the corners off, then draws the
    // border.
    void apply(QPainter &painter) const;

private:
    Shape _shape;
    QPainterPath _corners;
    QPixmap _border;
};
