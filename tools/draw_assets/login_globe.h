#pragma once

#include <QImage>
#include <QSize>

// The sign-in backdrop: a dark globe of dots and meridians in a soft glow, right of centre, kept
// low in contrast so the frosted form card and the texts over it stay readable.
QImage drawLoginGlobe(QSize size);
