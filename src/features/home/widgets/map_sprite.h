#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>

// A picture made once and blended many times, at its place on the map's canvas. It is drawn at
// the canvas's own pixel ratio and on whole device pixels, so blending it copies pixels over in
// one go: no shape is filled again, and no worker thread is woken.
struct MapSprite {
    QImage image; // premultiplied, with the canvas's pixel ratio
    QPointF at;   // the top-left corner on the canvas, in logical pixels

    // The logical area it covers.
    QRectF area() const { return {at, QSizeF(image.size()) / image.devicePixelRatio()}; }
    void paint(QPainter &painter) const { painter.drawImage(at, image); }
    // An empty picture covering this canvas area, rounded out to the device pixels of this ratio.
    static MapSprite covering(const QRectF &area, qreal ratio);
    // One covering the area around a canvas point, out to this reach.
    static MapSprite around(const QPointF &centre, double reach, qreal ratio) {
        return covering(QRectF(centre.x() - reach, centre.y() - reach, 2 * reach, 2 * reach), ratio);
    }
};
