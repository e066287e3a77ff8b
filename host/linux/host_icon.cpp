/*
 * Paints the icon once for each of nine sizes, with all the geometry given as fractions of the
 * side, and gathers the pixmaps in one QIcon, so Qt can pick a drawn size near the one it needs.
 */
#include "host/linux/host_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap's content is undefined; the fill also leaves the area outside the rounded
    // corners see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(10, 10, 11));
    painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);

    // A "Z" in the accent colour: top bar, diagonal, bottom bar.
    QPainterPath letter;
    // At size 32 the top bar runs from x 8.32 to 23.68 and from y 7.68 to 11.52.
    letter.moveTo(s * 0.26, s * 0.24);
    letter.lineTo(s * 0.74, s * 0.24);
    letter.lineTo(s * 0.74, s * 0.36);
    letter.lineTo(s * 0.44, s * 0.64);
    letter.lineTo(s * 0.74, s * 0.64);
    letter.lineTo(s * 0.74, s * 0.76);
    letter.lineTo(s * 0.26, s * 0.76);
    letter.lineTo(s * 0.26, s * 0.64);
    letter.lineTo(s * 0.56, s * 0.36);
    letter.lineTo(s * 0.26, s * 0.36);
    letter.closeSubpath();
    painter.setBrush(QColor(0x4F, 0x8C, 0xFF));
    painter.drawPath(letter);
    return pixmap;
}

} // namespace

QIcon hostIcon() {
    QIcon icon;
    for (const int size : {16, 20, 24, 32, 40, 48, 64, 128, 256})
        icon.addPixmap(drawIcon(size));
    return icon;
}
