/*
 * Renders a named SVG as a pixmap in one colour and keeps it in Qt's application-wide pixmap
 * cache. paint() settles the pixel ratio and a whole logical size, then goes through pixmap(),
 * which draws only when the cache has no match. As QPixmapCache may be used only from the main
 * thread, so may both of these.
 */
#include "ui/widgets/app_icon.h"

#include "core/common/detached_task.h"
#include "core/logging/app_log.h"
#include "ui/widgets/svg_icon.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace {
QString pathOf(const QString &name) {
    return QStringLiteral(":/assets/icons/%1.svg").arg(name);
}
} // namespace

bool AppIcon::exists(const QString &name) {
    return QFile::exists(pathOf(name));
}

QPixmap AppIcon::pixmap(const QString &name, int logicalSize, const QColor &colour, qreal devicePixelRatio) {
    // The key has to carry everything that changes the picture, alpha included: an opaque white 18
    // px "close" at ratio 2 is "icon:close:18:ffffffff:2".
    const QString key = QStringLiteral("icon:%1:%2:%3:%4")
                            .arg(name)
                            .arg(logicalSize)
                            .arg(colour.rgba(), 8, 16)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    // 18 px at ratio 1.5 gives 27 device pixels. The floor of 1 keeps a size of zero from making a
    // null image that cannot be painted on.
    const int side = std::max(1, static_cast<int>(std::lround(logicalSize * devicePixelRatio)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter must end before the image is moved into the pixmap, hence the inner scope.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const SvgIcon icon = SvgIcon::load(pathOf(name));
        // The icons are the app's own: one that cannot be read is a fault to find in the log,
        // drawn as nothing rather than as part of its shape.
        if (icon.isEmpty())
            detached::start(AppLog::warn(QStringLiteral("Icon \"%1\" could not be read").arg(name)));
        icon.paint(painter, QRectF(0, 0, side, side), Qt::black);
        // Keep the icon's shape, take the colour: the set is drawn in black.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), colour);
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(devicePixelRatio);
    // An unreadable icon is cached too, as an empty picture, so its warning is not repeated for
    // this key while the entry lasts.
    QPixmapCache::insert(key, result);
    return result;
}

void AppIcon::paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &colour) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The shorter side decides: a 30 × 20 box gets a 20 px icon, 5 px in from the left.
    const int size = static_cast<int>(std::lround(std::min(box.width(), box.height())));
    const QPixmap picture = pixmap(name, size, colour, ratio);
    const QRectF target(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size);
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
}
