#pragma once

#include "bridge/channel_value.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <qcoro/qcorotask.h>

// The host's window-management plugin, for the main window. Every call fails with AppError when
// the host answers anything but success (or does not offer the plugin).
class WindowManager {
public:
    WindowManager() = delete;

    static QCoro::Task<void> ensureInitialized();
    static QCoro::Task<void> waitUntilReadyToShow();
    static QCoro::Task<bool> isFullScreen();
    static QCoro::Task<void> setFullScreen(bool value);
    static QCoro::Task<bool> isMaximized();
    static QCoro::Task<void> unmaximize();
    static QCoro::Task<bool> isMinimized();
    static QCoro::Task<void> restore();
    static QCoro::Task<void> setSize(QSizeF size);
    static QCoro::Task<QSizeF> getSize();
    static QCoro::Task<void> setPosition(QPointF position);
    static QCoro::Task<void> setMinimumSize(QSizeF size, double devicePixelRatio);
    static QCoro::Task<void> setMaximumSize(QSizeF size, double devicePixelRatio);
    static QCoro::Task<void> setSkipTaskbar(bool value);
    static QCoro::Task<void> setTitle(QString title);
    static QCoro::Task<void> setResizable(bool value);
    static QCoro::Task<void> setMaximizable(bool value);
    static QCoro::Task<void> show();
    static QCoro::Task<void> focus();
    static QCoro::Task<void> minimize();
    static QCoro::Task<void> close();
    static QCoro::Task<void> startDragging();

private:
    static QCoro::Task<bridge::ChannelValue> _call(const char *method,
                                                   bridge::ChannelValue argument = bridge::ChannelValue());
};

// The plugin's answers and arguments for sizes and points.
bridge::ChannelValue sizeValue(QSizeF size);
bridge::ChannelValue pointValue(QPointF point);
// Reads {"width", "height"} / {"x", "y"} of a map; integers count as reals. AppError otherwise.
QSizeF sizeFrom(const bridge::ChannelValue &value);
QPointF pointFrom(const bridge::ChannelValue &value);
