/*
 * Paints a status dot and label and fits a window-dragging child into the space between the label
 * and the caption buttons. The label's measured width drives both the text box and the drag area,
 * so a new label means a new layout, while a new colour needs only a repaint.
 */
#include "features/home/widgets/desktop_status_bar.h"

#include "features/home/widgets/text_run.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/window_caption_controls.h"
#include "ui/widgets/window_chrome.h"
#include "ui/widgets/window_drag_area.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// The halo of radius 7 around the dot ends at 29, 7 short of the label.
constexpr double kDotX = 22;
constexpr double kLabelX = 36;
constexpr double kLabelGap = 12;

QFont labelFont() {
    return AppFonts::font(12.5, QFont::Medium);
}

} // namespace

DesktopStatusBar::DesktopStatusBar(QWidget *parent) : QWidget(parent), _drag(new WindowDragArea(this)) {
    setObjectName(QStringLiteral("desktop-status-bar"));
}

int DesktopStatusBar::preferredHeight() {
    return windowChromeActive() ? kHeight : 0;
}

void DesktopStatusBar::setStatus(QString label, QColor colour) {
    if (label == _label && colour == _colour)
        return;
    const bool moved = label != _label;
    _label = std::move(label);
    _colour = colour;
    // The drag area starts where the label ends, so it is placed again; the handler ignores its
    // event, so null will do.
    if (moved)
        resizeEvent(nullptr);
    update();
}

int DesktopStatusBar::_labelEnd() const {
    return static_cast<int>(
        std::ceil(kLabelX + QFontMetricsF(labelFont()).horizontalAdvance(_label) + kLabelGap));
}

void DesktopStatusBar::resizeEvent(QResizeEvent *) {
    // The drag area starts after the label and stops short of the caption buttons' corner.
    const int start = std::min(_labelEnd(), width());
    // In a bar too narrow for both, the end falls back to the start and the drag area gets no
    // width rather than a negative one.
    const int end = std::max(start, width() - WindowCaptionControls::kWidth);
    _drag->setGeometry(start, 0, end - start, height());
    _drag->setVisible(windowChromeActive());
}

void DesktopStatusBar::paintEvent(QPaintEvent *) {
    if (!windowChromeActive())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF dot(kDotX, height() / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(_colour, 0.25));
    painter.drawEllipse(dot, 7, 7);
    painter.setBrush(_colour);
    painter.drawEllipse(dot, 3.5, 3.5);
    drawTextRun(painter, QRectF(kLabelX, 0, _labelEnd() - kLabelX, height()), _label, labelFont(), _colour);
}
