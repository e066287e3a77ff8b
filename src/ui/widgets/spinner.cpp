#include "ui/widgets/spinner.h"

#include <QPainter>

#include <cmath>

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

void paintSpinnerArc(QPainter &painter, const QRectF &box, const QColor &colour, double strokeWidth,
                     double phase) {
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
