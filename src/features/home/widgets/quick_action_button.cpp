#include "features/home/widgets/quick_action_button.h"

#include "app/app_colors.h"
#include "app/app_fonts.h"
#include "core/common/detached_task.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/hover_animation.h"
#include "core/widgets/spinner.h"
#include "features/home/widgets/dashboard_colours.h"
#include "features/home/widgets/text_run.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

void runQuickAction(const QuickAction &action) {
    if (action.busy || !action.onTap)
        return;
    // A copy: the tap usually rebuilds the list that holds this action.
    const std::function<QCoro::Task<void>()> tap = action.onTap;
    detached::start(tap());
}

QuickActionButton::QuickActionButton(QWidget *parent) : QWidget(parent), _hover(new HoverAnimation(this, 120)) {
    setCursor(Qt::PointingHandCursor);
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(1100);
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void QuickActionButton::setAction(QuickAction action) {
    const bool changed =
        action.icon != _action.icon || action.label != _action.label || action.busy != _action.busy;
    const bool busyChanged = action.busy != _action.busy;
    _action = std::move(action);
    if (busyChanged) {
        _hover->setEnabled(!_action.busy);
        setCursor(_action.busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        if (_action.busy)
            _spin.start();
        else
            _spin.stop();
    }
    if (changed)
        update();
}

void QuickActionButton::paintEvent(QPaintEvent *) {
    const AppPalette &palette = AppPalette::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hot = _action.busy ? 0.0 : _hover->value();
    painter.setPen(QPen(blend(dashboardFaintDivider(), accentRed(), hot), 1));
    painter.setBrush(dashboardChipColour());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, 10, 10);
    if (hot > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(accentSoft(), accentSoft().alphaF() * hot));
        painter.drawRoundedRect(box, 10, 10);
    }

    const QFont font = AppFonts::font(11.5, QFont::Medium);
    const QFontMetricsF metrics(font);
    constexpr double iconSize = 15;
    constexpr double gap = 6;
    const double room = std::max(0.0, width() - 12 - iconSize - gap);
    const QString label = metrics.elidedText(_action.label, Qt::ElideRight, room);
    const double contentWidth = iconSize + gap + metrics.horizontalAdvance(label);
    const double left = (width() - contentWidth) / 2;
    const QRectF iconBox(left, (height() - iconSize) / 2, iconSize, iconSize);
    QColor labelColour;
    if (_action.busy) {
        paintSpinnerArc(painter, iconBox.adjusted(1, 1, -1, -1), accentRed(), 2,
                        _spin.currentValue().toDouble());
        labelColour = palette.mutedText;
    } else {
        AppIcon::paint(painter, iconBox, _action.icon, blend(palette.secondaryText, accentRed(), hot));
        labelColour = blend(palette.primaryText, accentRed(), hot);
    }
    drawTextRun(painter, QRectF(iconBox.right() + gap, 0, room, height()), label, font, labelColour);
}

void QuickActionButton::mousePressEvent(QMouseEvent *event) {
    event->accept();
}

void QuickActionButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        runQuickAction(_action);
}
