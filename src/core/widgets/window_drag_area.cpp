/*
 * A translucent strip that starts a window drag on a left press while the custom window chrome is
 * active; other presses get QWidget's default handling.
 */
#include "core/widgets/window_drag_area.h"

#include "app/window_manager.h"
#include "core/common/detached_task.h"
#include "core/widgets/window_chrome.h"

#include <QMouseEvent>

WindowDragArea::WindowDragArea(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

bool WindowDragArea::active() {
    return windowChromeActive();
}

void WindowDragArea::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !active()) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The drag runs as a detached task, so the event handler does not wait for it.
    detached::start(WindowManager::startDragging());
}
