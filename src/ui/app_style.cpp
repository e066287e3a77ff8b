/*
 * Wraps the platform's style and changes only tooltips, passing everything else to the base style.
 * The window mask and the painted background come from the same rounded path, so the cut corners
 * and the fill agree. Colour comes from the option's palette, the radius from the theme of the
 * current mode.
 */
#include "ui/app_style.h"

#include "ui/app_colors.h"
#include "ui/app_theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

namespace {

// The tooltip's inner padding: Qt adds one pixel of margin to it.
constexpr int kToolTipPadding = 5;

QPainterPath toolTipShape(const QRect &rect) {
    const double radius = themeFor(AppColors::isDark()).tooltipRadius;
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), radius, radius);
    return path;
}

} // namespace

AppStyle::AppStyle(const QString &baseKey) : QProxyStyle(baseKey) {}

void AppStyle::install() {
    // Without this check a later call would wrap an AppStyle in another one.
    if (qobject_cast<AppStyle *>(QApplication::style()))
        return;
    // The base is created anew from the current style's name, since setStyle deletes the style it
    // replaces. The application owns the new one.
    QApplication::setStyle(new AppStyle(QApplication::style()->name()));
}

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                        QStyleHintReturn *returnData) const {
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        return kToolTipDelayMs;
    case SH_ToolTip_Mask:
        // The tooltip is a window of its own: its corners are cut away, not painted over.
        if (auto *mask = qstyleoption_cast<QStyleHintReturnMask *>(returnData); mask && option) {
            mask->region = QRegion(toolTipShape(option->rect).toFillPolygon().toPolygon());
            // Nonzero tells the caller that the mask was filled in; without a mask to fill or an
            // option giving the rectangle, the answer is 0.
            return 1;
        }
        return 0;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const {
    if (metric == PM_ToolTipLabelFrameWidth)
        return kToolTipPadding;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const {
    if (element != PE_PanelTipLabel) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Save and restore keep the antialiasing hint from leaking into what the painter draws next.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(toolTipShape(option->rect), option->palette.toolTipBase());
    painter->restore();
}
