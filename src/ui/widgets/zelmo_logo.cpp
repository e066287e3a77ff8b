/*
 * Draws one bundled picture, chosen by theme at each paint and centred in a fixed square. Loaded
 * pictures are shared through Qt's pixmap cache, keyed by resource path.
 */
#include "ui/widgets/zelmo_logo.h"

#include "ui/app_colors.h"

#include <QPainter>
#include <QPixmapCache>

#include <cmath>

ZelmoLogo::ZelmoLogo(double size, QWidget *parent) : QWidget(parent), _size(size) {
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Zelmo VPN"));
    setAttribute(Qt::WA_TranslucentBackground);
}

QString ZelmoLogo::picturePath() {
    return picturePath(AppColors::isDark());
}

QString ZelmoLogo::picturePath(bool dark) {
    return dark ? QStringLiteral(":/assets/images/zelmo_logo_dark.png")
                : QStringLiteral(":/assets/images/zelmo_logo_light.png");
}

void ZelmoLogo::setForceDark(bool forceDark) {
    _forceDark = forceDark;
    update();
}

QSize ZelmoLogo::sizeHint() const {
    // Rounds up so that a fractional size is not clipped: 30.5 gives a widget of 31 by 31, with
    // the picture still fitted to 30.5.
    const int side = static_cast<int>(std::ceil(_size));
    return {side, side};
}

void ZelmoLogo::paintEvent(QPaintEvent *) {
    QPixmap picture;
    const QString path = picturePath(_forceDark || AppColors::isDark());
    if (!QPixmapCache::find(path, &picture)) {
        picture.load(path);
        QPixmapCache::insert(path, picture);
    }
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    // A square 512 by 512 picture at size 40 is drawn 40 by 40; a wider one would leave equal gaps
    // above and below.
    const QSizeF fitted = QSizeF(picture.size()).scaled(QSizeF(_size, _size), Qt::KeepAspectRatio);
    painter.drawPixmap(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                              fitted.width(), fitted.height()),
                       picture, QRectF(picture.rect()));
}
