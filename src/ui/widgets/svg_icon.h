#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

// A single-colour icon of the bundled set: its view box and the filled path of each <path>
// element, read without an SVG engine so that every platform draws it the same. Files that are
// too large, malformed, or hold no view box load as an empty icon.
class SvgIcon {
public:
    static SvgIcon load(const QString &fileName);
    static SvgIcon fromData(const QByteArray &data);

    bool isEmpty() const { return _shapes.isEmpty(); }
    QRectF viewBox() const { return _viewBox; }
    const QList<QPainterPath> &shapes() const { return _shapes; }

    // Fills the shapes in the colour, scaled from the view box to the box.
    void paint(QPainter &painter, const QRectF &box, const QColor &colour) const;

private:
    QRectF _viewBox;
    QList<QPainterPath> _shapes;
};
