#pragma once

#include <QRectF>

class QPainter;

// The frame of a card: the surface colour inside a 1 px border in the outline colour, with
// rounded corners, filling `rect` (a widget's rect()). The painter is left with that pen and brush.
void paintCardFrame(QPainter &painter, const QRectF &rect);
