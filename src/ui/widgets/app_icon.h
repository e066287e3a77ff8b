#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// The app's icons: the bundled SVG set (":/assets/icons/<name>.svg"), tinted with one colour
// when they are drawn. Rendered pictures are cached by name, size, colour and pixel ratio, so a
// view may draw its icons in every paint.
class AppIcon {
public:
    AppIcon() = delete;

    static void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &colour);
    static QPixmap pixmap(const QString &name, int logicalSize, const QColor &colour,
                          qreal devicePixelRatio = 1);
    // Whether the set has an icon of that name.
    static bool exists(const QString &name);
};
