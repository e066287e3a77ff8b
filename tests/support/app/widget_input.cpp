/*
 * Builds each event by hand and passes it to QApplication::sendEvent, which delivers it
 * synchronously, so the widget's handlers have run by the time a call returns.
 */
#include "support/app/widget_input.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace test {

void mousePress(QWidget *widget, QPoint at, Qt::MouseButton button) {
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void mouseRelease(QWidget *widget, QPoint at, Qt::MouseButton button) {
    // The last two button arguments differ here: the button that caused the event, then the
    // buttons still held, which after a release is none.
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), button, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void mouseMove(QWidget *widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget *widget, QPoint at) {
    mousePress(widget, at);
    mouseRelease(widget, at);
}

void keyPress(QWidget *widget, int key) {
    // The event carries no text, so a handler that reads text() instead of key() gets an empty
    // string.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace test
