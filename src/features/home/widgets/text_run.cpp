/*
 * Elides the text to the box's width, then draws it as a single unwrapped line whose direction
 * follows its script.
 */
#include "features/home/widgets/text_run.h"

#include "ui/widgets/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>

void drawTextRun(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
                 const QColor &colour, Qt::Alignment alignment) {
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, box.width());
    // Without AlignAbsolute, a right-to-left direction would mirror left alignment to the right.
    QTextOption option(alignment | Qt::AlignAbsolute);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(hasArabicScript(text) ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, shown, option);
}
