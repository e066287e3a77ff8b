#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

// The pixel ratio of the pixels a painter paints into. A widget's painter names the widget as its
// device even when the pixels go to a picture of another ratio (QWidget::render); its engine
// knows where they go.
inline qreal paintedPixelRatio(const QPainter &painter) {
    const QPaintEngine *engine = painter.paintEngine();
    if (engine && engine->paintDevice())
        return engine->paintDevice()->devicePixelRatioF();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}
