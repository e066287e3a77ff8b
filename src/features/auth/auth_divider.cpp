/*
 * Paints a label between two lines, measuring it afresh at each paint. The label takes its width
 * first and the lines get what is left, so a new label needs a repaint but no new layout.
 */
#include "features/auth/auth_divider.h"

#include "features/auth/auth_palette.h"
#include "ui/app_fonts.h"

#include <QFontMetricsF>
#include <QPainter>

AuthDivider::AuthDivider(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AuthDivider::setLabel(const QString &label) {
    _label = label;
    setAccessibleName(label);
    update();
}

bool AuthDivider::rightToLeft() const {
    return auth::isPersian(this);
}

void AuthDivider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QFont font = AppFonts::font(12.5, QFont::Medium, tracking(0.2));
    const QFontMetricsF metrics(font);
    const double gap = 14;
    // The label may take the width less both gaps; beyond that it is cut and the lines shrink to
    // nothing. At 356 wide, a label of 100 leaves lines of (356 - 100 - 28) / 2 = 114.
    const double labelWidth = std::min<double>(metrics.horizontalAdvance(_label), width() - 2 * gap);
    const double line = (width() - labelWidth - 2 * gap) / 2;
    const double y = height() / 2.0;
    painter.setPen(QPen(auth_palette::neutralBorder(), 1));
    painter.drawLine(QPointF(0, y), QPointF(line, y));
    painter.drawLine(QPointF(width() - line, y), QPointF(width(), y));
    painter.setFont(font);
    painter.setPen(auth_palette::mutedText());
    // This only orders mixed text within the label; the centring is the same in both directions.
    painter.setLayoutDirection(rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.drawText(QRectF(line + gap, 0, labelWidth, height()), Qt::AlignCenter | Qt::TextSingleLine,
                     metrics.elidedText(_label, Qt::ElideRight, labelWidth));
}
