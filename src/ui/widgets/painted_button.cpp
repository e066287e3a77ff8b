/*
 * Paints a button from the Look that look() returns at each paint, and turns mouse taps and
 * assistive presses into clicked(). Two animations trigger repaints: _hover for the hover fade and
 * _spin for the busy spinner. setBusy() switches both along with the cursor, and acceptsTaps() is
 * asked before either kind of press is reported.
 */
#include "ui/widgets/painted_button.h"

#include "ui/widgets/app_icon.h"
#include "ui/widgets/hover_animation.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/text_block.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr double kIconSide = 18;
constexpr double kArrowCircleSide = 34;
constexpr double kArrowInset = 10;

void paintArrow(QPainter &painter, const QPointF &centre, bool right, const QColor &colour) {
    // The sign mirrors every x offset. With the centre at x = 17, a right arrow runs from 11.5 to
    // 22.5 and a left one from 22.5 to 11.5.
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

bool shows(const QColor &colour) {
    // A default-constructed QColor is invalid yet reports alpha 255, so the alpha test alone would
    // let it through.
    return colour.isValid() && colour.alpha() > 0;
}

} // namespace

PaintedButton::PaintedButton(QString label, int hoverMs, int spinMs, QWidget *parent)
    : QWidget(parent), AccessibleControl(this, QAccessible::Button), _label(std::move(label)),
      _hover(new HoverAnimation(this, hoverMs)) {
    setCursor(Qt::PointingHandCursor);
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(spinMs);
    // -1 loops until stop() is called; each round carries the spinner's phase from 0 to 1.
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

double PaintedButton::hoverValue() const {
    return _hover->value();
}

void PaintedButton::setLabel(const QString &label) {
    _label = label;
    // A new label can change the width the button needs, so its layout must measure it again.
    updateGeometry();
    update();
    accessibleChanged();
}

void PaintedButton::setIcon(const QString &iconName) {
    _icon = iconName;
    updateGeometry();
    update();
}

void PaintedButton::setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    // Asking acceptsTaps() instead of testing `busy` means that clearing the busy state does not
    // bring hover back to a button that still refuses taps.
    _hover->setEnabled(acceptsTaps());
    setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (busy)
        _spin.start();
    else
        _spin.stop();
    update();
    // This comes after _busy is set because accessibleState() reads that field.
    accessibleChanged();
}

QAccessible::State PaintedButton::accessibleState() const {
    QAccessible::State state;
    state.busy = _busy;
    return state;
}

bool PaintedButton::accessiblePress() {
    if (!acceptsTaps())
        return false;
    emit clicked();
    return true;
}

void PaintedButton::paintEvent(QPaintEvent *) {
    const Look look = this->look();
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The half-pixel inset puts the 1 px border on whole pixels: in a 100 px wide button its
    // centre line runs from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (shows(look.fill) || shows(look.sheen) || shows(look.border)) {
        painter.setPen(shows(look.border) ? QPen(look.border, 1) : QPen(Qt::NoPen));
        // A valid sheen makes a vertical gradient that starts with the sheen at the top and
        // reaches the fill at the bottom.
        if (look.sheen.isValid()) {
            QLinearGradient sheen(box.topLeft(), box.bottomLeft());
            sheen.setColorAt(0, look.sheen);
            sheen.setColorAt(1, look.fill);
            painter.setBrush(sheen);
        } else {
            painter.setBrush(look.fill);
        }
        painter.drawRoundedRect(box, look.radius, look.radius);
    }
    if (look.innerLine.isValid()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(look.innerLine, 1.5));
        // Taking the same 1.5 off the radius keeps these corners concentric with the outer ones:
        // radius 12 becomes 10.5.
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), look.radius - 1.5, look.radius - 1.5);
    }
    const double phase = _spin.currentValue().toDouble();
    // In this mode the spinner replaces the icon, label and arrow, and contentOpacity does not
    // apply to it.
    if (_busy && look.spinnerAlone) {
        const double side = look.spinnerSide;
        const QRectF spinner(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        paintSpinnerArc(painter, spinner, look.spinnerColour, look.spinnerStroke, phase);
        return;
    }

    // From here on the opacity covers the icon or spinner, the label and the arrow, but not the
    // box already painted.
    painter.setOpacity(look.contentOpacity);
    const QFontMetricsF metrics(look.font);
    const double textWidth = metrics.horizontalAdvance(_label);
    // A busy button opens the slot even without an icon, so its label moves aside for the spinner.
    const bool iconSlot = !_icon.isEmpty() || _busy;
    const double iconWidth = iconSlot ? look.iconAdvance : 0;
    // Icon and label are centred as one group. With text 80 wide, an advance of 26 and the centre
    // at 100, the group starts at 47 and the label at 73.
    double x = box.center().x() - (textWidth + iconWidth) / 2;
    if (iconSlot) {
        const QRectF iconBox(x, box.center().y() - kIconSide / 2, kIconSide, kIconSide);
        if (_busy) {
            // Centres the spinner in the icon's square: a side of 14 gives an inset of (18 - 14) /
            // 2 = 2.
            const double inset = (kIconSide - look.spinnerSide) / 2;
            paintSpinnerArc(painter, iconBox.adjusted(inset, inset, -inset, -inset), look.spinnerColour,
                            look.spinnerStroke, phase);
        } else {
            AppIcon::paint(painter, iconBox, _icon, look.ink);
        }
        x += iconWidth;
    }
    painter.setFont(look.font);
    painter.setPen(look.labelInk);
    // The label's own script sets its direction: a Persian label with a Latin word keeps its order.
    painter.setLayoutDirection(hasArabicScript(_label) ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute stops Qt from turning AlignLeft into right alignment for a right-to-left
    // label, which must still start at x. drawText clips to its rectangle, so the width gets 2 px
    // to spare.
    painter.drawText(QRectF(x, box.top(), textWidth + 2, box.height()),
                     Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, _label);

    if (look.trailingArrow && !_busy) {
        // The arrow follows the widget's layout direction, not the label's script. In a 200 px
        // wide button the circle starts at 199.5 - 10 - 34 = 155.5, or at 10.5 when mirrored.
        const bool right = layoutDirection() == Qt::LeftToRight;
        const double side = kArrowCircleSide;
        const double left = right ? box.right() - kArrowInset - side : box.left() + kArrowInset;
        const QRectF circle(left, box.center().y() - side / 2, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(look.trailingArrow->circle);
        painter.drawEllipse(circle);
        paintArrow(painter, circle.center(), right, look.trailingArrow->arrow);
    }
}

void PaintedButton::mousePressEvent(QMouseEvent *event) {
    event->accept();
    // A press with another button clears the flag, so a tap needs both a left press and a left
    // release on this button.
    _pressed = event->button() == Qt::LeftButton;
}

void PaintedButton::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    const bool tap =
        _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before clicked() goes out, so no field is touched after the handlers have run.
    _pressed = false;
    if (tap && acceptsTaps())
        emit clicked();
}

void PaintedButton::changeEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::EnabledChange:
        _hover->setEnabled(acceptsTaps());
        update();
        break;
    case QEvent::LanguageChange:
    case QEvent::FontChange:
        updateGeometry();
        break;
    case QEvent::LayoutDirectionChange:
        // The trailing arrow changes sides with the direction, which needs a repaint but no new
        // size.
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}
