/*
 * Composes the backdrop once per widget size and serves it from memory. composed() and blurred()
 * call _compose when the stored image's size differs from the widget's, and blurred() makes its
 * copy on first request. paintEvent copies from the composed image, and resizeEvent drops both
 * images so that the next caller rebuilds them. The returned references are to the members
 * themselves, so what they show changes after a resize.
 */
#include "features/auth/auth_backdrop.h"

#include "features/auth/auth_palette.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>

namespace {

// How far right of centre the picture sits when it is wider than the page (-1 left edge, 1 right).
constexpr double kPictureAlignX = 0.25;
// The blur is a smooth shrink and enlargement: cheap, and soft enough behind the card's tint.
constexpr int kBlurFactor = 14;

// The application-wide cache saves decoding the file on each call; if it has evicted the entry,
// the picture is loaded again. A failed load gives a null pixmap, which the callers test for.
QPixmap picture() {
    QPixmap result;
    if (!QPixmapCache::find(AuthBackdrop::picturePath(), &result)) {
        result.load(AuthBackdrop::picturePath());
        QPixmapCache::insert(AuthBackdrop::picturePath(), result);
    }
    return result;
}

QColor shade(double alpha) {
    QColor colour = auth_palette::background();
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

} // namespace

AuthBackdrop::AuthBackdrop(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("auth-continuous-artwork"));
    // Qt no longer clears the background first, so paintEvent has to cover all of the area it is
    // asked to paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool AuthBackdrop::hasPicture() const {
    return !picture().isNull();
}

const QImage &AuthBackdrop::composed() {
    if (_composed.size() != size())
        _compose();
    return _composed;
}

const QImage &AuthBackdrop::blurred() {
    if (_composed.size() != size())
        _compose();
    if (_blurred.isNull() && !_composed.isNull()) {
        // Each side stays at least one pixel, because a side under 14 would divide to zero and
        // leave nothing to enlarge. A 1400 x 700 page shrinks to 100 x 50.
        const QSize small(std::max(1, width() / kBlurFactor), std::max(1, height() / kBlurFactor));
        _blurred = _composed.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return _blurred;
}

void AuthBackdrop::_compose() {
    _blurred = QImage();
    if (width() <= 0 || height() <= 0) {
        _composed = QImage();
        return;
    }
    _composed = QImage(size(), QImage::Format_RGB32);
    _composed.fill(auth_palette::background());
    QPainter painter(&_composed);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    const QPixmap art = picture();
    const QRectF page(QPointF(0, 0), QSizeF(size()));
    if (!art.isNull()) {
        const QSizeF covered = QSizeF(art.size()).scaled(page.size(), Qt::KeepAspectRatioByExpanding);
        // The covering picture is at least as wide as the page, so x is zero or negative. A
        // picture 1400 wide on a page of 1000 gives -200 * 1.25 = -250: 250 is cut on the left and
        // 150 on the right.
        const double x = (page.width() - covered.width()) / 2 * (1 + kPictureAlignX);
        const double y = (page.height() - covered.height()) / 2;
        painter.drawPixmap(QRectF(QPointF(x, y), covered), art, QRectF(art.rect()));
    }
    QLinearGradient left(page.topLeft(), page.topRight());
    left.setColorAt(0, shade(0.94));
    left.setColorAt(0.38, shade(0.72));
    left.setColorAt(0.62, shade(0.18));
    left.setColorAt(1, shade(0));
    painter.fillRect(page, left);
    QLinearGradient bottom(page.topLeft(), page.bottomLeft());
    bottom.setColorAt(0, shade(0));
    // The upper 60 percent stays untouched by this shade; the darkening starts below it.
    bottom.setColorAt(0.6, shade(0));
    bottom.setColorAt(1, shade(0.9));
    painter.fillRect(page, bottom);
}

void AuthBackdrop::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    const QImage &image = composed();
    if (image.isNull())
        painter.fillRect(rect(), auth_palette::background());
    else
        painter.drawImage(event->rect(), image, event->rect());
}

void AuthBackdrop::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _composed = QImage();
    _blurred = QImage();
}
