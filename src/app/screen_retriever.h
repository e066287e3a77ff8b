#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// One display as the host's display-query plugin reports it, in logical pixels.
struct Display {
    QString id;
    QString name;
    QSizeF size;
    std::optional<QPointF> visiblePosition;
    std::optional<QSizeF> visibleSize;
    double scaleFactor = 1;
};

// The host's display-query plugin. Every call fails with AppError when the host answers anything
// but success or the answer has another shape.
class ScreenRetriever {
public:
    ScreenRetriever() = delete;

    static QCoro::Task<Display> getPrimaryDisplay();
    static QCoro::Task<QList<Display>> getAllDisplays();
    static QCoro::Task<QPointF> getCursorScreenPoint();
};

// Where a window of this size goes to sit in the middle of the display under the pointer: the
// first display whose rectangle (from its visible origin, as large as the display) holds the
// pointer, else the primary one; centred in that display's visible area (its full size when no
// visible size is known, from (0, 0) when no visible origin is).
QPointF centredWindowPosition(QSizeF windowSize, const Display &primary, const QList<Display> &displays,
                              QPointF pointer);
