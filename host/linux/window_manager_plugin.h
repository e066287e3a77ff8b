#pragma once

#include "bridge/messenger.h"

#include <QPointer>
#include <QSize>

class HostWindow;

// "zelmo/window_manager" (bridge/window_manager_channel.h) for the main window. A close request
// goes the way of the window's own close: hidden to the tray.
class WindowManagerPlugin {
public:
    explicit WindowManagerPlugin(HostWindow *window);

    void handle(const bridge::MethodCall &call, const bridge::PendingResult &result);

private:
    void setResizable(bool resizable);
    void setSkipTaskbar(bool skip);
    void applySizeLimits();

    QPointer<HostWindow> _window;
    bool _resizable = true;
    bool _maximizable = true;
    QSize _minimumSize;
    QSize _maximumSize;
};
