#include "logo_mark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace {

// The mark is drawn on a 100 x 100 grid and scaled; strokes stay thick enough to read at the
// 38 and 44 pixel sizes the app shows it at.
constexpr QPointF globeCentre{50.0, 47.0};
constexpr qreal globeRadius = 22.5;
constexpr qreal lineWidth = 4.6;
constexpr qreal nodeRadius = 3.4;

struct Palette {
    QColor shieldTop;
    QColor shieldBottom;
    QColor shade; // laid over the right half, so the shield reads as two facets
};

Palette paletteFor(LogoBackground background) {
    if (background == LogoBackground::Dark)
        return {QColor(0xFF, 0xFF, 0xFF), QColor(0xC4, 0xC7, 0xCF), QColor(0, 0, 0, 34)};
    return {QColor(0x34, 0x36, 0x3E), QColor(0x0E, 0x0F, 0x13), QColor(0, 0, 0, 60)};
}

QPainterPath shieldOutline() {
    QPainterPath inner;
    inner.moveTo(50, 9);
    inner.cubicTo(61, 15.5, 72, 18.5, 83, 19);
    inner.lineTo(83, 46);
    inner.cubicTo(83, 68, 69, 83.5, 50, 91);
    inner.cubicTo(31, 83.5, 17, 68, 17, 46);
    inner.lineTo(17, 19);
    inner.cubicTo(28, 18.5, 39, 15.5, 50, 9);
    inner.closeSubpath();
    // Growing the outline with round joins softens the shoulders and the tip.
    QPainterPathStroker stroker;
    stroker.setWidth(7);
    stroker.setJoinStyle(Qt::RoundJoin);
    return inner.united(stroker.createStroke(inner)).simplified();
}

QPainterPath stroked(const QPainterPath &path, qreal width, Qt::PenCapStyle cap = Qt::RoundCap) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

QPainterPath globeLines() {
    QPainterPath lines;
    lines.addEllipse(globeCentre, globeRadius, globeRadius);
    lines.addEllipse(globeCentre, globeRadius * 0.42, globeRadius);
    QPainterPath equator;
    equator.moveTo(globeCentre.x() - globeRadius, globeCentre.y());
    equator.lineTo(globeCentre.x() + globeRadius, globeCentre.y());
    QPainterPath all = stroked(lines, lineWidth);
    all.addPath(stroked(equator, lineWidth, Qt::FlatCap));
    return all.simplified();
}

// The orbit: a tilted ellipse around the globe. Only the front arc is drawn; it passes in front
// of the globe's lower half and ends in a node at the upper right.
QPainterPath orbitArc() {
    QPainterPath arc;
    const QRectF box(globeCentre.x() - 46, globeCentre.y() - 13.5, 92, 27);
    arc.arcMoveTo(box, 180);
    arc.arcTo(box, 180, 182);
    QTransform tilt;
    tilt.translate(globeCentre.x(), globeCentre.y());
    tilt.rotate(-24);
    tilt.translate(-globeCentre.x(), -globeCentre.y());
    return tilt.map(arc);
}

QPointF orbitEnd(const QPainterPath &arc) {
    return arc.pointAtPercent(1.0);
}

// The orbit as a band that swells from a fine tail to the full line width at the node, so it
// reads as moving towards the node.
QPainterPath taperedBand(const QPainterPath &arc, qreal tail, qreal head) {
    constexpr int steps = 96;
    QPolygonF left, right;
    for (int i = 0; i <= steps; ++i) {
        const qreal t = qreal(i) / steps;
        const QPointF at = arc.pointAtPercent(t);
        const qreal angle = arc.angleAtPercent(t) * 3.14159265358979323846 / 180.0;
        const QPointF normal(-std::sin(angle), -std::cos(angle));
        const qreal half = (tail + (head - tail) * std::sqrt(t)) / 2.0;
        left << at + normal * half;
        right.prepend(at - normal * half);
    }
    QPainterPath band;
    band.addPolygon(left + right);
    band.closeSubpath();
    return band.simplified();
}

} // namespace

QImage drawLogoMark(LogoBackground background, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 100.0, size / 100.0);

    const Palette palette = paletteFor(background);
    const QPainterPath shield = shieldOutline();

    QLinearGradient body(QPointF(30, 8), QPointF(70, 94));
    body.setColorAt(0, palette.shieldTop);
    body.setColorAt(1, palette.shieldBottom);
    painter.fillPath(shield, body);

    painter.save();
    painter.setClipPath(shield);
    painter.fillRect(QRectF(50, 0, 50, 100), palette.shade);
    painter.restore();

    const QPainterPath arc = orbitArc();
    const QPointF node = orbitEnd(arc);

    // Globe lines and the orbit's channel are cut out of the shield, so the mark shows the
    // background through them whatever that background is.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(globeLines(), Qt::black);
    painter.fillPath(stroked(taperedBand(arc, 1.2, lineWidth), 5.0), Qt::black);
    painter.fillPath(taperedBand(arc, 1.2, lineWidth), Qt::black);
    painter.drawEllipse(node, nodeRadius + 2.0, nodeRadius + 2.0);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);

    QLinearGradient ruby(QPointF(14, 60), QPointF(86, 30));
    ruby.setColorAt(0, QColor(0xB8, 0x25, 0x2B));
    ruby.setColorAt(0.55, QColor(0xE2, 0x3A, 0x3F));
    ruby.setColorAt(1, QColor(0xFF, 0x5E, 0x62));
    painter.fillPath(taperedBand(arc, 1.2, lineWidth), ruby);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFF, 0x5E, 0x62));
    painter.drawEllipse(node, nodeRadius, nodeRadius);
    painter.end();
    return image;
}
