/*
 * Turns method calls on the window channel into operations on the host's Qt window and answers
 * them through the pending result. Actions without an argument are looked up in a table first;
 * queries and setters follow in a chain, where an argument is checked before anything changes and
 * a bad one is answered with an error. The size limits and the resizable flag are kept here as
 * well, because fixing the window's size overwrites its own limits and they have to be put back
 * later.
 */
#include "host/linux/window_manager_plugin.h"

#include "host/common/channel_arguments.h"
#include "host/linux/host_window.h"

#include "bridge/window_manager_channel.h"

#include <QWindow>

#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace {

using bridge::ChannelValue;
using bridge::MethodCall;
using bridge::PendingResult;

void invalidArgument(const PendingResult &result, const char *expected) {
    result.error(bridge::kWindowInvalidArgumentErrorCode, std::string("Expected ") + expected);
}

// None when a side is missing, negative or above QWIDGETSIZE_MAX, the largest a widget can have.
// Fractions go to the nearest pixel: 800.5 by 600.4 becomes 801 by 600.
std::optional<QSize> sizeArgument(const ChannelValue &argument) {
    const std::optional<double> width = channel_arguments::number(argument, bridge::kWindowWidthKey);
    const std::optional<double> height = channel_arguments::number(argument, bridge::kWindowHeightKey);
    if (!width || !height || *width < 0 || *height < 0 || *width > QWIDGETSIZE_MAX ||
        *height > QWIDGETSIZE_MAX)
        return std::nullopt;
    return QSize(int(std::lround(*width)), int(std::lround(*height)));
}

// Negative coordinates are accepted, unlike negative sizes, because a monitor left of or above the
// primary one has them: -1280.4 becomes -1280.
std::optional<QPoint> positionArgument(const ChannelValue &argument) {
    const std::optional<double> x = channel_arguments::number(argument, bridge::kWindowXKey);
    const std::optional<double> y = channel_arguments::number(argument, bridge::kWindowYKey);
    constexpr double limit = 1 << 24;
    if (!x || !y || std::abs(*x) > limit || std::abs(*y) > limit)
        return std::nullopt;
    return QPoint(int(std::lround(*x)), int(std::lround(*y)));
}

ChannelValue sizeValue(const QSize &size) {
    return bridge::ValueMap{{bridge::kWindowWidthKey, double(size.width())},
                            {bridge::kWindowHeightKey, double(size.height())}};
}

} // namespace

WindowManagerPlugin::WindowManagerPlugin(HostWindow *window) : _window(window) {}

void WindowManagerPlugin::handle(const MethodCall &call, const PendingResult &result) {
    // The QPointer turns null once the window is destroyed. The private helpers use _window
    // without a check of their own and rely on this one.
    HostWindow *window = _window.data();
    if (window == nullptr) {
        result.error("no_window", "The main window is gone");
        return;
    }
    const std::string &method = call.method;
    const ChannelValue &argument = call.argument;

    // Built once, on the first call that gets here, and shared by later ones, so the actions
    // capture nothing and are handed the window. The first two have nothing to do, since the
    // window already exists; the caller just gets its success.
    static const std::map<std::string, std::function<void(HostWindow *)>> kPlainActions = {
        {bridge::kWindowEnsureInitializedMethod, [](HostWindow *) {}},
        {bridge::kWindowWaitUntilReadyToShowMethod, [](HostWindow *) {}},
        {bridge::kWindowUnmaximizeMethod,
         [](HostWindow *w) {
             // showNormal would also end full screen or the minimised state, so a window that is
             // not maximised is left alone.
             if (w->isMaximized())
                 w->showNormal();
         }},
        {bridge::kWindowRestoreMethod,
         [](HostWindow *w) {
             if (w->isMinimized() || w->isMaximized())
                 w->showNormal();
         }},
        {bridge::kWindowShowMethod, [](HostWindow *w) { w->show(); }},
        {bridge::kWindowFocusMethod, [](HostWindow *w) { w->bringToFront(); }},
        {bridge::kWindowMinimizeMethod, [](HostWindow *w) { w->showMinimized(); }},
        {bridge::kWindowCloseMethod, [](HostWindow *w) { w->close(); }},
        {bridge::kWindowStartDraggingMethod,
         [](HostWindow *w) {
             // The handle is null until the widget has a native window; the drag is then skipped
             // and the call still succeeds.
             if (QWindow *handle = w->windowHandle())
                 handle->startSystemMove();
         }},
    };
    if (const auto plain = kPlainActions.find(method); plain != kPlainActions.end()) {
        plain->second(window);
        result.success();
        return;
    }

    if (method == bridge::kWindowIsFullScreenMethod) {
        result.success(window->isFullScreen());
    } else if (method == bridge::kWindowIsMaximizedMethod) {
        result.success(window->isMaximized());
    } else if (method == bridge::kWindowIsMinimizedMethod) {
        result.success(window->isMinimized());
    } else if (method == bridge::kWindowGetSizeMethod) {
        result.success(sizeValue(window->size()));
    } else if (method == bridge::kWindowGetPositionMethod) {
        const QPoint position = window->pos();
        result.success(bridge::ValueMap{{bridge::kWindowXKey, double(position.x())},
                                        {bridge::kWindowYKey, double(position.y())}});
    } else if (method == bridge::kWindowSetFullScreenMethod ||
               method == bridge::kWindowSetSkipTaskbarMethod || method == bridge::kWindowSetResizableMethod ||
               method == bridge::kWindowSetMaximizableMethod) {
        // The four setters share this check, so a wrong type is refused before the method is told
        // apart.
        if (!argument.isBoolean()) {
            invalidArgument(result, "a boolean");
            return;
        }
        const bool on = argument.asBoolean();
        if (method == bridge::kWindowSetFullScreenMethod) {
            // Turning full screen off touches only a full-screen window; otherwise showNormal
            // would undo a maximised or minimised state as well.
            if (on && !window->isFullScreen())
                window->showFullScreen();
            else if (!on && window->isFullScreen())
                window->showNormal();
        } else if (method == bridge::kWindowSetSkipTaskbarMethod) {
            setSkipTaskbar(on);
        } else if (method == bridge::kWindowSetResizableMethod) {
            setResizable(on);
        } else {
            // The frameless window offers no maximise control of its own; the flag is the app's.
            _maximizable = on;
        }
        result.success();
    } else if (method == bridge::kWindowSetTitleMethod) {
        if (!argument.isText()) {
            invalidArgument(result, "a text");
            return;
        }
        window->setWindowTitle(QString::fromStdString(argument.asText()));
        result.success();
    } else if (method == bridge::kWindowSetSizeMethod) {
        const std::optional<QSize> size = sizeArgument(argument);
        if (!size) {
            invalidArgument(result, "a map of width and height");
            return;
        }
        // A window that may not be resized has its minimum and maximum pinned to its current size,
        // and resize would be clamped to that. setFixedSize moves both pins to the new size.
        if (!_resizable)
            window->setFixedSize(*size);
        else
            window->resize(*size);
        result.success();
    } else if (method == bridge::kWindowSetPositionMethod) {
        const std::optional<QPoint> position = positionArgument(argument);
        if (!position) {
            invalidArgument(result, "a map of x and y");
            return;
        }
        window->move(*position);
        result.success();
    } else if (method == bridge::kWindowSetMinimumSizeMethod ||
               method == bridge::kWindowSetMaximumSizeMethod) {
        const std::optional<QSize> size = sizeArgument(argument);
        // The sizes are logical pixels already, which is what Qt works in; the ratio only has to
        // be there.
        const std::optional<double> ratio =
            channel_arguments::number(argument, bridge::kWindowDevicePixelRatioKey);
        if (!size || !ratio || *ratio <= 0) {
            invalidArgument(result, "a map of width, height and devicePixelRatio");
            return;
        }
        (method == bridge::kWindowSetMinimumSizeMethod ? _minimumSize : _maximumSize) = *size;
        // While the window is not resizable, the new limit is only remembered and takes hold once
        // resizing is allowed again.
        applySizeLimits();
        result.success();
    } else {
        result.notImplemented();
    }
}

void WindowManagerPlugin::setResizable(bool resizable) {
    _resizable = resizable;
    applySizeLimits();
}

void WindowManagerPlugin::applySizeLimits() {
    if (!_resizable) {
        // Pins the window at the size it has now. The stored limits stay as they are, ready for
        // when resizing is allowed again.
        _window->setFixedSize(_window->size());
        return;
    }
    // A QSize that was never set is invalid (-1 by -1) and stands for no limit. A maximum with a
    // zero side counts as none too: 800 by 0 lifts the limit on both axes, where taking it
    // literally would leave the window no height.
    _window->setMinimumSize(_minimumSize.isValid() ? _minimumSize : QSize(0, 0));
    _window->setMaximumSize(_maximumSize.isValid() && !_maximumSize.isEmpty()
                                ? _maximumSize
                                : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void WindowManagerPlugin::setSkipTaskbar(bool skip) {
    // Qt has no taskbar switch: a tool window is what window managers leave out of the taskbar.
    // Changing the type re-creates the native window, so it is done only on a change and the
    // window is shown again when it was visible.
    const bool isTool = (_window->windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
    if (skip == isTool)
        return;
    // Both are read before the flags change, because setWindowFlags hides the widget and the new
    // native window may not keep its place.
    const bool visible = _window->isVisible();
    const QRect geometry = _window->geometry();
    // This replaces the whole set of flags, so the frameless hint has to be given again or the
    // window would come back with a frame.
    _window->setWindowFlags(Qt::FramelessWindowHint | (skip ? Qt::Tool : Qt::Window));
    _window->setGeometry(geometry);
    if (visible)
        _window->show();
}
