#include "features/auth/auth_primary_button.h"

#include "features/auth/auth_palette.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/spinner.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kRadius = 14;

void paintArrow(QPainter &painter, const QPointF &centre, bool right, const QColor &colour) {
    const double s = right ? 1 : -1;
    QPainterPath path;
    path.moveTo(centre.x() - 5.5 * s, centre.y());
    path.lineTo(centre.x() + 5.5 * s, centre.y());
    path.moveTo(centre.x() + 0.5 * s, centre.y() - 5);
    path.lineTo(centre.x() + 5.5 * s, centre.y());
    path.lineTo(centre.x() + 0.5 * s, centre.y() + 5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

} // namespace

AuthPrimaryButton::AuthPrimaryButton(std::function<void()> action, bool showArrow, QWidget *parent)
    : QAbstractButton(parent), _action(std::move(action)), _showArrow(showArrow),
      _hover(new HoverAnimation(this, 140)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(1200);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!_busy && _action)
            _action();
    });
}

void AuthPrimaryButton::setLabel(const QString &label) {
    _label = label;
    setAccessibleName(label);
    update();
}

void AuthPrimaryButton::setBusy(bool busy) {
    if (_busy == busy)
        return;
    _busy = busy;
    _hover->setEnabled(!busy);
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (busy)
        _spin.start();
    else
        _spin.stop();
    update();
}

QColor AuthPrimaryButton::fillColour() const {
    const QColor accent = auth_palette::accentRed();
    if (_busy)
        return blend(auth_palette::background(), accent, 0.55);
    return blend(accent, QColor(255, 255, 255), 0.08 * _hover->value());
}

void AuthPrimaryButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor fill = fillColour();
    QLinearGradient sheen(box.topLeft(), box.bottomLeft());
    sheen.setColorAt(0, blend(fill, QColor(255, 255, 255), 0.07));
    sheen.setColorAt(1, fill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sheen);
    painter.drawRoundedRect(box, kRadius, kRadius);
    if (hasFocus() && !_busy) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 150), 1.5));
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), kRadius - 1.5, kRadius - 1.5);
    }
    if (_busy) {
        const QRectF spinner(box.center().x() - 11, box.center().y() - 11, 22, 22);
        paintSpinnerArc(painter, spinner, QColor(255, 255, 255), 2.5, _spin.currentValue().toDouble());
        return;
    }
    painter.setFont(AppFonts::font(15.5, QFont::DemiBold, tracking(0.1)));
    painter.setPen(QColor(255, 255, 255));
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, _label);
    if (_showArrow) {
        const bool right = arrowPointsRight();
        const double side = 34;
        const double x = right ? box.right() - 10 - side : box.left() + 10;
        const QRectF circle(x, box.center().y() - side / 2, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255));
        painter.drawEllipse(circle);
        paintArrow(painter, circle.center(), right, auth_palette::accentRed());
    }
}

void AuthPrimaryButton::changeEvent(QEvent *event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        update();
}
