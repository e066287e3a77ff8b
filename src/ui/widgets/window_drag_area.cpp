/*
 * Turns a left press into a window move by the host.
 */
#include "ui/widgets/window_drag_area.h"

#include "core/common/detached_task.h"
#include "ui/widgets/window_chrome.h"
#include "ui/window_manager.h"

#include <QMouseEvent>

WindowDragArea::WindowDragArea(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

bool WindowDragArea::active() {
    return windowChromeActive();
}

void WindowDragArea::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !active()) {
        // The base handler ignores the event, so Qt offers the press to the parent widget next.
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    detached::start(WindowManager::startDragging());
}
