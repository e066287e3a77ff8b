#include "features/home/widgets/world_map_widget.h"

#include "core/common/app_error.h"
#include "core/common/await_future.h"
#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "features/home/widgets/painted_pixel_ratio.h"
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

void WorldMapWidget::_paintBase(QPixmap &target, const WorldMapPainter &frame, const QSize &size,
                                const WorldMapChrome &chrome) {
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    frame.paintBase(painter, QSizeF(size));
    chrome.apply(painter);
}

QPixmap WorldMapWidget::renderBase(const WorldMapPainter &frame, const QSize &size, qreal ratio,
                                   double cornerRadius, bool border) {
    QPixmap base(size * ratio);
    base.setDevicePixelRatio(ratio);
    const WorldMapChrome chrome({.size = size,
                                 .ratio = ratio,
                                 .cornerRadius = cornerRadius,
                                 .border = border,
                                 .outline = AppPalette::current().outline.rgba()});
    _paintBase(base, frame, size, chrome);
    return base;
}

void WorldMapWidget::paintFrame(QPainter &painter, const QPixmap &base, const WorldMapPainter &frame,
                                const QSize &size, double cornerRadius) {
    painter.drawPixmap(0, 0, base);
    if (!frame.loaded)
        return;
    painter.save();
    const double inset = cornerRadius > 0 ? 1 : 0;
    painter.setClipRect(QRectF(QPointF(), QSizeF(size)).adjusted(inset, inset, -inset, -inset));
    frame.paintOverlay(painter, QSizeF(size));
    painter.restore();
}

const QPixmap &WorldMapWidget::_basePicture(const WorldMapPainter &frame, qreal ratio) {
    // The card's shape stays through a glide; it is made again only when what it shows changes.
    const WorldMapChrome::Shape shape{.size = size(),
                                      .ratio = ratio,
                                      .cornerRadius = _cornerRadius,
                                      .border = _border,
                                      .outline = AppPalette::current().outline.rgba()};
    if (!(_chrome.shape() == shape)) {
        _chrome = WorldMapChrome(shape);
        _baseKey.clear();
#ifndef ZELMO_PRODUCTION
        ++_chromeBuilds;
#endif
    }
    // The map paints no text and nothing that a direction mirrors, so language plays no part.
    const QString key = QStringLiteral("%1x%2@%3:%4,%5,%6:%7:%8,%9,%10")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(frame.centre.x(), 0, 'g', 17)
                            .arg(frame.centre.y(), 0, 'g', 17)
                            .arg(frame.zoom, 0, 'g', 17)
                            .arg(frame.loaded)
                            .arg(WorldMapPainter::oceanColour().rgba())
                            .arg(mapLand().rgba())
                            .arg(mapLandBorder().rgba());
    if (key != _baseKey) {
        // While the camera glides every frame needs a new base: the picture is painted over in
        // place rather than allocated afresh.
        const QSize pixels = size() * ratio;
        if (_base.size() != pixels || _base.devicePixelRatio() != ratio) {
            _base = QPixmap(pixels);
            _base.setDevicePixelRatio(ratio);
        }
        _paintBase(_base, frame, size(), _chrome);
        _baseKey = key;
#ifndef ZELMO_PRODUCTION
        ++_baseRenders;
#endif
    }
    return _base;
}

void WorldMapWidget::paintEvent(QPaintEvent *) {
    const WorldMapPainter frame = painter();
    QPainter painter(this);
    const qreal ratio = paintedPixelRatio(painter);
    paintFrame(painter, _basePicture(frame, ratio), frame, size(), _cornerRadius);
    _previous = frame;
}
