/*
 * Fills the page with one flat colour chosen by the theme and keeps a 40 by 40 spinner centred on
 * it through every resize.
 */
#include "app/splash_page.h"

#include "ui/app_colors.h"
#include "ui/widgets/spinner.h"

#include <QPainter>

SplashPage::SplashPage(QWidget *parent)
    : QWidget(parent), _spinner(new Spinner([] { return accentRed(); }, 4, this)) {
    setObjectName(QStringLiteral("splash"));
    _spinner->setFixedSize(40, 40);
}

QColor SplashPage::backgroundColour() const {
    // Read again at each paint, so a theme change shows at the next repaint.
    return QColor::fromRgba(argb(AppColors::isDark() ? 0xFF0A0A0B : 0xFFDDE1E7));
}

void SplashPage::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColour());
}

void SplashPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}
