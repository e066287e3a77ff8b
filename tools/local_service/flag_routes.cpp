/*
 * Serves flag images by drawing a bundled SVG into a PNG of 80 by 60 pixels. The route takes the
 * code from the file name, flagPng() draws the image or recalls it, and an empty result becomes
 * the 404.
 */
#include "flag_routes.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

namespace {

// Rendered once per code; the service answers the same bytes afterwards.
QByteArray flagPng(const QString &code) {
    static QHash<QString, QByteArray> rendered;
    // A code without a valid SVG is remembered as well, as an empty array, so asking for it again
    // does not read the resource again.
    if (const auto it = rendered.constFind(code); it != rendered.constEnd())
        return *it;
    QSvgRenderer svg(QStringLiteral(":/local_service/flags/%1.svg").arg(code));
    QByteArray png;
    if (svg.isValid()) {
        QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter, QRectF(0, 0, 80, 60));
        painter.end();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    rendered.insert(code, png);
    return png;
}

} // namespace

void installFlagRoutes(RouteTable &routes) {
    routes.add("GET", QStringLiteral("/flags/w80/:file"), [](const LocalRequest &request) {
        // Just two lower-case letters get as far as the resource path: "de.png" gives "de", while
        // "DE.png" and "deu.png" end in the 404.
        static const QRegularExpression name(QStringLiteral("^([a-z]{2})\\.png$"));
        const QRegularExpressionMatch match = name.match(request.param(QStringLiteral("file")));
        const QByteArray png = match.hasMatch() ? flagPng(match.captured(1)) : QByteArray();
        if (png.isEmpty())
            return LocalResponse::raw(404, "no such flag", "text/plain");
        return LocalResponse::raw(200, png, "image/png");
    });
}
