/*
 * Builds a sample map frame, renders it in full as a reference picture, and compares two pictures
 * pixel by pixel. The reference is made in layers: ocean and land on a transparent picture of
 * their own, cut to the card's shape, then laid over the background, with markers and moving parts
 * drawn on top. The comparison returns counts and positions, which text() turns into a message for
 * a failed test.
 */
#include "map_test_frames.h"

#include "features/home/widgets/world_map_chrome.h"
#include "ui/app_colors.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace map_test {

// The frame keeps only a pointer to the land, so the land must outlive it. The first marker shares
// the server's coordinates; the other three carry none of their own.
WorldMapPainter pulsingFrame(const LandShapes &land, VpnStatus status, bool userKnown) {
    return {.land = &land,
            .loaded = true,
            .status = status,
            .countryCode = QStringLiteral("de"),
            .serverLatitude = 50.1,
            .serverLongitude = 8.7,
            .userKnown = userKnown,
            .userPoint = WorldMapGeometry::_mercatorOffset(35.7, 51.4),
            .markers = {{QStringLiteral("de"), ServerHealth::healthy, 50.1, 8.7},
                        {QStringLiteral("jp"), ServerHealth::busy, std::nullopt, std::nullopt},
                        {QStringLiteral("ir"), ServerHealth::full, std::nullopt, std::nullopt},
                        {QStringLiteral("tr"), ServerHealth::busy, std::nullopt, std::nullopt}}};
}

QImage drawnFromNothing(const WorldMapPainter &frame, const QSize &size, qreal ratio, double cornerRadius,
                        bool border) {
    // The picture has size times ratio pixels but is painted in logical units: 900 by 360 at ratio
    // 2 gives 1800 by 720. A new QImage holds undefined pixels, so it must be filled.
    const auto blank = [&] {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };
    // The shape cuts the corners out of the ocean and land alone, so they are drawn apart.
    QImage land = blank();
    {
        // The inner scope ends this painter before the land picture is drawn onto the other one.
        QPainter painter(&land);
        painter.setRenderHint(QPainter::Antialiasing);
        frame.paintBase(painter, QSizeF(size));
        WorldMapChrome({.size = size,
                        .ratio = ratio,
                        .cornerRadius = cornerRadius,
                        .border = border,
                        .outline = AppPalette::current().outline.rgba()})
            .apply(painter);
    }
    QImage image = blank();
    QPainter painter(&image);
    // Shows through where the corners were cut away.
    painter.fillRect(QRect(QPoint(), size), AppPalette::current().windowBackground);
    painter.drawImage(0, 0, land);
    if (frame.loaded) {
        // The clip keeps markers and moving parts that reach past the card's edge out of the
        // corners.
        painter.setClipRect(WorldMapChrome::inside(size, cornerRadius));
        painter.setRenderHint(QPainter::Antialiasing);
        frame.paintMarkers(painter, QSizeF(size));
        frame.paintMoving(painter, QSizeF(size));
    }
    return image;
}

// Each arg() fills the lowest placeholder left, so the calls must follow the numbering.
std::string Difference::text() const {
    return QStringLiteral(
               "%1 pixels differ, by up to %2, first at %3,%4; %5 outside the region, first at %6,%7")
        .arg(count)
        .arg(largest)
        .arg(first.x())
        .arg(first.y())
        .arg(outside)
        .arg(firstOutside.x())
        .arg(firstOutside.y())
        .toStdString();
}

Difference difference(const QImage &a, const QImage &b, const QRegion &region) {
    Difference d;
    if (a.size() != b.size()) {
        // Sizes that differ give -1, so a check for a count of 0 still fails.
        d.count = -1;
        return d;
    }
    // One format of 32 bits a pixel lets both pictures be read as QRgb, whatever format they came
    // in.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < left.height(); ++y) {
        const auto *lineA = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *lineB = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = lineA[x], q = lineB[x];
            if (p == q)
                continue;
            // Rows are scanned from the top and left to right, so this keeps the topmost
            // difference.
            if (d.count++ == 0)
                d.first = QPoint(x, y);
            d.largest = std::max({d.largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            // The counter rises only for pixels outside the region, as && skips it otherwise. With
            // the default empty region every differing pixel counts as outside.
            if (!region.contains(QPoint(x, y)) && d.outside++ == 0)
                d.firstOutside = QPoint(x, y);
        }
    }
    return d;
}

} // namespace map_test
