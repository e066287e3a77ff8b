#include "ui/widgets/spinner_patch.h"

#include "ui/widgets/spinner.h"

#include <QPainter>

#include <utility>

SpinnerPatch::SpinnerPatch(QWidget *control, std::function<QColor()> fill, QColor ink, double strokeWidth)
    : QWidget(control), _fill(std::move(fill)), _ink(ink), _strokeWidth(strokeWidth) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void SpinnerPatch::place(const QRectF &arcBox) {
    // The round caps reach half the stroke beyond the box, their antialiased edge a pixel more.
    const double reach = _strokeWidth / 2 + 1;
    const QRect area = arcBox.adjusted(-reach, -reach, reach, reach).toAlignedRect();
    _arcBox = arcBox.translated(-QPointF(area.topLeft()));
    if (area != geometry())
        setGeometry(area);
    update();
}

void SpinnerPatch::setPhase(double phase) {
    // Every turn repaints, a step on or not: the map's steps ride in the spinner's paints.
    _phase = phase;
    update();
}

void SpinnerPatch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), _fill());
    paintSpinnerArc(painter, _arcBox, _ink, _strokeWidth, _phase);
}
