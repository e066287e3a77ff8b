#include "features/home/widgets/world_map_widget.h"

#include "core/common/app_error.h"
#include "core/common/await_future.h"
#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "ui/app_colors.h"

#include <QFile>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace {

QFuture<std::vector<WorldMapGeometry::Ring>> buildRingsInBackground(QByteArray text) {
    auto promise = std::make_shared<QPromise<std::vector<WorldMapGeometry::Ring>>>();
    QFuture<std::vector<WorldMapGeometry::Ring>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, text = std::move(text)]() {
        try {
            promise->addResult(WorldMapGeometry::_buildRings(text));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace

WorldMapWidget::WorldMapWidget(QWidget *parent, QString asset) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _camCtrl.setDuration(900);
    _camCtrl.setStartValue(0.0);
    _camCtrl.setEndValue(1.0);
    // The curve is applied by the camera, so the animation's value stays linear time.
    _camCtrl.setEasingCurve(QEasingCurve::Linear);
    connect(&_camCtrl, &QVariantAnimation::valueChanged, this, [this] { update(); });
    detached::start(_load(std::move(asset)));
}

QCoro::Task<void> WorldMapWidget::_load(QString asset) {
    const LifetimeGuard self(this);
    QFile file(asset);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot read the world outline %1").arg(asset));
    QByteArray text = file.readAll();
    QFuture<std::vector<WorldMapGeometry::Ring>> building = buildRingsInBackground(std::move(text));
    std::vector<WorldMapGeometry::Ring> rings = co_await Await::future(building);
    if (!self)
        co_return;
    _rings = std::move(rings);
    _land = LandShapes::of(_rings);
    _loaded = true;
    update();
    emit loadFinished();
}

MapCameraInputs WorldMapWidget::_cameraInputs() const {
    return {.status = _inputs.status,
            .countryCode = _inputs.countryCode,
            .serverLatitude = _inputs.serverLatitude,
            .serverLongitude = _inputs.serverLongitude,
            .userLatitude = _inputs.userLatitude,
            .userLongitude = _inputs.userLongitude,
            .zoomMultiplier = _inputs.zoomMultiplier,
            .focus = _inputs.focus};
}

void WorldMapWidget::_refreshCamera() {
    if (_camera._refreshCamera(_cameraInputs(), QSizeF(size()), _camCtrl.currentValue().toDouble())) {
        _camCtrl.stop();
        _camCtrl.setCurrentTime(0);
        _camCtrl.start();
        ++_cameraStarts;
        update();
    }
}

void WorldMapWidget::setInputs(WorldMapInputs inputs) {
    _inputs = std::move(inputs);
    _refreshCamera();
    const WorldMapPainter next = painter();
    // A frame of the pulse alone (the home screen sends one about 60 times a second) repaints only
    // what the pulse moves, and with it only that part of the cards and buttons over the map, and
    // only once the step shows: the idle home page would otherwise spend a tenth of a core on it.
    if (next.onlyPulseMoved(_previous)) {
        if (next.pulseStepShows(_previous))
            update(next.pulseArea(QSizeF(size())).toAlignedRect());
    } else if (next.shouldRepaint(_previous)) {
        update();
    }
}

void WorldMapWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _refreshCamera();
}

WorldMapPainter WorldMapWidget::painter() const {
    const MapCameraView camera = displayedCamera();
    const MapCameraInputs in = _cameraInputs();
    return {.land = &_land,
            .loaded = _loaded,
            .status = _inputs.status,
            .pulse = _inputs.pulse,
            .countryCode = _inputs.countryCode,
            .serverLatitude = _inputs.serverLatitude,
            .serverLongitude = _inputs.serverLongitude,
            .userKnown = WorldMapCamera::_userKnown(in),
            .userPoint = WorldMapCamera::_userNorm(in),
            .centre = camera.centre,
            .zoom = camera.zoom,
            .markers = _inputs.markers};
}

QPixmap WorldMapWidget::renderBase(const WorldMapPainter &frame, const QSize &size, qreal ratio,
                                   double cornerRadius, bool border) {
    QPixmap base(size * ratio);
    base.setDevicePixelRatio(ratio);
    base.fill(Qt::transparent);
    QPainter painter(&base);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds{QPointF(), QSizeF(size)};
    frame.paintBase(painter, bounds.size());
    if (cornerRadius > 0) {
        // Cut the corners off afterwards: painting the land through a rounded clip path would
        // cost a mask on every frame of a glide.
        QPainterPath corners;
        corners.addRect(bounds);
        QPainterPath shape;
        shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillPath(corners.subtracted(shape), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (border) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppPalette::current().outline, 1));
        painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    }
    return base;
}

QPixmap WorldMapWidget::_basePicture(const WorldMapPainter &frame, qreal ratio) {
    const QString key = QStringLiteral("%1x%2@%3:%4,%5,%6:%7:%8,%9,%10,%11:%12")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(frame.centre.x(), 0, 'g', 17)
                            .arg(frame.centre.y(), 0, 'g', 17)
                            .arg(frame.zoom, 0, 'g', 17)
                            .arg(frame.loaded)
                            .arg(WorldMapPainter::oceanColour().rgba())
                            .arg(mapLand().rgba())
                            .arg(mapLandBorder().rgba())
                            .arg(AppPalette::current().outline.rgba())
                            .arg(_cornerRadius);
    if (key != _baseKey) {
        _base = renderBase(frame, size(), ratio, _cornerRadius, _border);
        _baseKey = key;
    }
    return _base;
}

void WorldMapWidget::paintEvent(QPaintEvent *) {
    const WorldMapPainter frame = painter();
    QPainter painter(this);
    // The land, the rounded shape and the border come from the cached picture; only the dots,
    // markers and arc are drawn anew, inside the frame (a plain rectangle clip stays cheap).
    painter.drawPixmap(0, 0, _basePicture(frame, devicePixelRatioF()));
    if (frame.loaded) {
        const double inset = _cornerRadius > 0 ? 1 : 0;
        painter.setClipRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset));
        frame.paintOverlay(painter, QSizeF(size()));
    }
    _previous = frame;
}
