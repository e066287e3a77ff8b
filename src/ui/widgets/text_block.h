#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

// Wrapped text for painted views: at most maxLines lines, the last one cut with an ellipsis when
// the text does not fit. rightToLeft sets the run's direction (Persian, Arabic-script names);
// the block stays aligned to the left edge either way unless alignRight says otherwise.
struct TextBlock {
    QString text;
    QFont font;
    int maxLines = 1;
    bool rightToLeft = false;
    bool alignRight = false;
    double lineHeight = 0; // a factor of the font's height; 0 keeps the font's own

    // The height the block takes at this width.
    double height(double width) const;
    // Paints from the top of the box; gives the height used.
    double paint(QPainter &painter, const QRectF &box, const QColor &colour) const;
};

// Whether a text holds any character of the Arabic script block (U+0600 to U+06FF).
bool hasArabicScript(const QString &text);
