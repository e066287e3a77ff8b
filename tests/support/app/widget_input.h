#pragma once

#include <QPoint>
#include <Qt>

class QWidget;

// Mouse and key events delivered straight to one widget, as a person's would be, without a
// window system in between.
namespace test {

void mousePress(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void mouseRelease(QWidget *widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
// The pointer moved to there, no button held.
void mouseMove(QWidget *widget, QPoint at);
// Pressed and released at one place.
void click(QWidget *widget, QPoint at);
void keyPress(QWidget *widget, int key);

} // namespace test
