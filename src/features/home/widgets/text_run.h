#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// One line of painted text, cut with an ellipsis when it does not fit. A run holding Arabic
// script is laid out right to left (so "محافظت DNS" reads in its own order) while it keeps the
// alignment asked for: the screens' layout stays left to right in both languages.
void drawTextRun(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
                 const QColor &colour, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
