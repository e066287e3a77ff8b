#include "features/home/widgets/world_map_widget.h"

#include "core/common/app_error.h"
#include "core/common/await_future.h"
#include "core/common/detached_task.h"
#include "core/common/lifetime_guard.h"
#include "features/home/widgets/paint_passes.h"
#include "features/home/widgets/world_map_chrome.h"
#include "features/home/widgets/world_map_step.h"
#include "ui/app_colors.h"
#include "ui/painted_pixel_ratio.h"
#include "ui/widgets/seen_watch.h"

#include <QFile>
#include <QPaintEvent>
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

WorldMapWidget::WorldMapWidget(QWidget *parent, QString asset) : QWidget(parent), _seen(new SeenWatch(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Every pixel is painted, the cut corners too: nothing beneath is painted for a frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _camCtrl.setDuration(900);
    _camCtrl.setStartValue(0.0);
    _camCtrl.setEndValue(1.0);
    // The curve is applied by the camera, so the animation's value stays linear time.
    _camCtrl.setEasingCurve(QEasingCurve::Linear);
    connect(&_camCtrl, &QVariantAnimation::valueChanged, this, &WorldMapWidget::_repaintAll);
    connect(_seen, &SeenWatch::seenChanged, this, &WorldMapWidget::_onSeenChanged);
    detached::start(_load(std::move(asset)));
}

WorldMapWidget::~WorldMapWidget() {
    // The watch is a child, deleted only once this part of the map is gone.
    disconnect(_seen, nullptr, this, nullptr);
}

bool WorldMapWidget::seen() const {
    return _seen->seen();
}

void WorldMapWidget::_onSeenChanged(bool seen) {
    if (!seen) {
        // Nobody watches the rest of a glide: the camera is at its target when the map is seen
        // again, and so is any target that comes meanwhile.
        _cameraJumps = true;
        if (_camCtrl.state() == QAbstractAnimation::Running) {
            _camCtrl.stop();
            _camCtrl.setCurrentTime(_camCtrl.duration());
        }
    }
    emit seenChanged(seen);
}

void WorldMapWidget::_repaintAll() {
    _pulseShown = _pulse;
    update();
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
    _repaintAll();
    _noteMotion();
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
    if (!_camera._refreshCamera(_cameraInputs(), QSizeF(size()), _camCtrl.currentValue().toDouble()))
        return;
    _camCtrl.stop();
    if (_cameraJumps) {
        _camCtrl.setCurrentTime(_camCtrl.duration());
    } else {
        _camCtrl.setCurrentTime(0);
        _camCtrl.start();
        ++_cameraStarts;
    }
    _repaintAll();
}

void WorldMapWidget::setInputs(WorldMapInputs inputs) {
    const WorldMapPainter before = painter();
    if (!WorldMapPainter::_sameMarkers(_inputs.markers, inputs.markers))
        ++_markersRevision;
    _inputs = std::move(inputs);
    _refreshCamera();
    if (painter().shouldRepaint(before))
        _repaintAll();
    _noteMotion();
}

WorldMapPainter WorldMapWidget::_moving() const {
    return _frame(false);
}

void WorldMapWidget::setPulse(double pulse) {
    if (pulse == _pulse)
        return;
    WorldMapPainter shown = _moving();
    shown.pulse = _pulseShown;
    _pulse = pulse;
    WorldMapPainter next = shown;
    next.pulse = pulse;
    // A step repaints only the parts it moves, where they were and where they are now (a paint
    // pass each, those that overlap much as one box), with only the parts of the cards and
    // buttons over the map that lie there; a box around the whole arc at every step of the spark,
    // most of the map, cost a tenth of a core while connected. A step too small to show repaints
    // nothing.
    const std::vector<QRect> passes = WorldMapStep::passes(next, shown, QSizeF(size()), _layers);
    if (passes.empty())
        return;
    QRegion moved;
    for (const QRect &pass : passes)
        moved |= pass;
    update(moved);
    // The paint takes these passes as long as nothing else asked for a repaint meanwhile.
    _stepPasses.insert(_stepPasses.end(), passes.begin(), passes.end());
    _stepRegion |= moved;
    _pulseShown = pulse;
}

std::optional<int> WorldMapWidget::pulseIntervalMs() const {
    const std::optional<PulseSteps::Motion> motion = WorldMapStep::motion(_moving());
    if (!motion)
        return std::nullopt;
    return PulseSteps::periodMs(*motion);
}

void WorldMapWidget::_noteMotion() {
    const std::optional<int> interval = pulseIntervalMs();
    if (interval == _interval)
        return;
    _interval = interval;
    emit motionChanged();
}

void WorldMapWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _refreshCamera();
}

WorldMapPainter WorldMapWidget::painter() const {
    return _frame(true);
}

WorldMapPainter WorldMapWidget::_frame(bool withMarkers) const {
    const MapCameraView camera = displayedCamera();
    const MapCameraInputs in = _cameraInputs();
    WorldMapPainter frame{.land = &_land,
                          .loaded = _loaded,
                          .status = _inputs.status,
                          .pulse = _pulse,
                          .countryCode = _inputs.countryCode,
                          .serverLatitude = _inputs.serverLatitude,
                          .serverLongitude = _inputs.serverLongitude,
                          .userKnown = WorldMapCamera::_userKnown(in),
                          .userPoint = WorldMapCamera::_userNorm(in),
                          .centre = camera.centre,
                          .zoom = camera.zoom};
    if (withMarkers)
        frame.markers = _inputs.markers;
    return frame;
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
    WorldMapLayers::drawBase(base, frame, chrome);
    return base;
}

void WorldMapWidget::paintFrame(QPainter &painter, const QPixmap &base, const WorldMapPainter &frame,
                                const QSize &size, double cornerRadius, const QRegion &within) {
    WorldMapLayers layers;
    paintFrame(painter, base, frame, size, cornerRadius, within, layers);
}

void WorldMapWidget::paintFrame(QPainter &painter, const QPixmap &base, const WorldMapPainter &frame,
                                const QSize &size, double cornerRadius, const QRegion &within,
                                WorldMapLayers &layers) {
    const QRegion area = within.isEmpty() ? QRegion(QRect(QPoint(), size)) : within;
    _paintPasses(painter, base, frame, size, cornerRadius, PaintPasses::of(area), layers);
}

void WorldMapWidget::_paintPasses(QPainter &painter, const QPixmap &base, const WorldMapPainter &frame,
                                  const QSize &size, double cornerRadius, const std::vector<QRect> &passes,
                                  WorldMapLayers &layers) {
    // What lies behind the card (the dashboard's background) shows in the cut corners: the map
    // paints every pixel it covers, so a frame paints nothing beneath it again.
    const QColor behind = AppPalette::current().windowBackground;
    const QRectF inside = WorldMapChrome::inside(size, cornerRadius);
    // A pass under a clip of its one rectangle; the layers are made once for all of them.
    for (const QRect &rect : passes) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
        // Away from the cut corners the map's picture covers every pixel: it is copied over what
        // was there, with nothing painted beneath it first.
        if (WorldMapChrome::covers(size, cornerRadius, rect)) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawPixmap(0, 0, base);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            painter.fillRect(rect, behind);
            painter.drawPixmap(0, 0, base);
        }
        if (frame.loaded) {
            painter.setClipRect(inside, Qt::IntersectClip);
            frame.paintOverlay(painter, QSizeF(size), QRegion(rect), layers);
        }
        painter.restore();
    }
}

void WorldMapWidget::paintEvent(QPaintEvent *event) {
    // The markers are in the base: the frame itself goes without them.
    const WorldMapPainter frame = _moving();
    QPainter painter(this);
    const qreal ratio = paintedPixelRatio(painter);
    const QPixmap &base = _layers.base(frame, _inputs.markers,
                                       {.size = size(),
                                        .ratio = ratio,
                                        .cornerRadius = _cornerRadius,
                                        .border = _border,
                                        .outline = AppPalette::current().outline.rgba()},
                                       _markersRevision);
    std::vector<QRect> passes;
    if (event->region() == _stepRegion)
        passes = std::move(_stepPasses);
    else
        passes = PaintPasses::of(event->region());
    _stepPasses.clear();
    _stepRegion = QRegion();
    _paintPasses(painter, base, frame, size(), _cornerRadius, passes, _layers);
#ifndef ZELMO_PRODUCTION
    _passes = std::move(passes);
#endif
    _cameraJumps = false;
}
