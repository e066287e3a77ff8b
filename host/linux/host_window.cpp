#include "host/linux/host_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("Zelmo VPN");
}

HostWindow::HostWindow() : _content(new QWidget(this)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(kTitle);
    // The frame's own colour (red 10, green 10, blue 11) shows until the app has drawn.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(10, 10, 11));
    setPalette(background);

    auto *windowLayout = new QVBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);
    windowLayout->addWidget(_content);
    auto *viewLayout = new QVBoxLayout(_content);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);

    setGeometry(kX, kY, kWidth, kHeight);
    // Made now, hidden, so that the window's handle (moves, screens) exists before the first frame.
    winId();
}

void HostWindow::bringToFront() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void HostWindow::closeEvent(QCloseEvent *event) {
    event->ignore();
    hide();
    emit hiddenOnClose();
}
