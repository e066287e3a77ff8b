#include "ui/widgets/spinner.h"

#include "ui/painted_pixel_ratio.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

Spinner::Spinner(std::function<QColor()> colour, double strokeWidth, QWidget *parent)
    : QWidget(parent), _colour(std::move(colour)), _strokeWidth(strokeWidth) {
    setAttribute(Qt::WA_TranslucentBackground);
    _turn.setStartValue(0.0);
    _turn.setEndValue(1.0);
    _turn.setDuration(1400);
    _turn.setLoopCount(-1);
    connect(&_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void Spinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    _turn.start();
}

void Spinner::hideEvent(QHideEvent *event) {
    _turn.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const double side = std::min(width(), height()) - _strokeWidth;
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    paintSpinnerArc(painter, box, _colour(), _strokeWidth, _turn.currentValue().toDouble());
}

namespace {

void strokeArc(QPainter &painter, const QRectF &box, const QColor &colour, double strokeWidth, double phase) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The arc grows and shrinks while it turns, like the platform's own indicator.
    const double sweep = 40 + 230 * (0.5 - 0.5 * std::cos(phase * 2 * M_PI));
    const double start = -phase * 360 * 2;
    painter.drawArc(box, static_cast<int>(start * 16), static_cast<int>(-sweep * 16));
    painter.restore();
}

bool onWholeDevicePixels(double logical, qreal ratio) {
    const double device = logical * ratio;
    return std::abs(device - std::round(device)) < 1e-6;
}

// The step of the turn shown at this phase, 0 to kSpinnerFrames - 1.
int spinnerFrameOf(double phase) {
    const double turn = std::isfinite(phase) ? phase - std::floor(phase) : 0.0;
    // A phase that names a step exactly (its number over kSpinnerFrames) may fall a hair short of it.
    return std::min(static_cast<int>(turn * kSpinnerFrames + 1e-9), kSpinnerFrames - 1);
}

} // namespace

void paintSpinnerArc(QPainter &painter, const QRectF &box, const QColor &colour, double strokeWidth,
                     double phase) {
    const int frame = spinnerFrameOf(phase);
    const double shown = static_cast<double>(frame) / kSpinnerFrames;
    const qreal ratio = paintedPixelRatio(painter);
    const QTransform &transform = painter.transform();
    // A kept frame lands on whole device pixels only under a plain shift by whole pixels.
    if (transform.type() > QTransform::TxTranslate || !onWholeDevicePixels(transform.dx(), ratio) ||
        !onWholeDevicePixels(transform.dy(), ratio) || !(box.width() > 0) || !(box.height() > 0) ||
        box.width() > 512 || box.height() > 512) {
        strokeArc(painter, box, colour, strokeWidth, shown);
        return;
    }
    // The round caps reach half the stroke beyond the box, their antialiased edge a pixel more.
    const double reach = strokeWidth / 2 + 1;
    const QRectF area = box.adjusted(-reach, -reach, reach, reach);
    const double left = std::floor(area.left() * ratio);
    const double top = std::floor(area.top() * ratio);
    const int width = static_cast<int>(std::ceil(area.right() * ratio) - left);
    const int height = static_cast<int>(std::ceil(area.bottom() * ratio) - top);
    // Where the box sits within its first device pixel: the same box elsewhere on the same
    // fractions finds the same pictures.
    const double offsetX = box.left() * ratio - left;
    const double offsetY = box.top() * ratio - top;
    // The key is the numbers' own bytes: written out as text they cost more than the frame's blit.
    const double parts[] = {double(width),         double(height), offsetX,     offsetY,
                            box.width(),           box.height(),   strokeWidth, ratio,
                            double(colour.rgba()), double(frame)};
    constexpr size_t kUnits = sizeof(parts) / 2;
    char16_t units[kUnits];
    std::memcpy(units, parts, sizeof(parts));
    QString key = QStringLiteral("zelmo-spinner/");
    key.append(QStringView(units, std::size(units)));
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(width, height);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter onPicture(&picture);
        strokeArc(onPicture, QRectF(QPointF(offsetX, offsetY) / ratio, box.size()), colour, strokeWidth,
                  shown);
        onPicture.end();
        QPixmapCache::insert(key, picture);
    }
    painter.drawPixmap(QPointF(left / ratio, top / ratio), picture);
}
