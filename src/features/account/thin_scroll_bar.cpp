/*
 * Styles an area's vertical scroll bar from the current theme, with no arrow buttons. The values
 * are written into the style sheet at the time of the call, so a later mode change needs another
 * call.
 */
#include "features/account/thin_scroll_bar.h"

#include "app/app_colors.h"
#include "app/app_theme.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

void applyThinScrollBar(QAbstractScrollArea *area) {
    const AppThemeData theme = themeFor(AppColors::isDark());
    const QColor thumb = theme.scrollbarThumb;
    // The extra 6 in the width make up for the two side margins of 3: a thickness of 4 gives a bar
    // of 10 with a thumb of 4.
    area->verticalScrollBar()->setStyleSheet(
        QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: %1px; margin: 4px 3px 4px 3px; }"
            "QScrollBar::handle:vertical { background: rgba(%2, %3, %4, %5); border-radius: %6px;"
            " min-height: 36px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(static_cast<int>(theme.scrollbarThickness) + 6)
            .arg(thumb.red())
            .arg(thumb.green())
            .arg(thumb.blue())
            .arg(thumb.alpha())
            .arg(theme.scrollbarRadius));
}
