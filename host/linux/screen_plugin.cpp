/*
 * Answers the screen channel's calls from what Qt reports at that moment, keeping no state between
 * them. Each screen becomes a map with nested position and size maps, built by the same helpers
 * for the primary display and for the full list; the cursor position uses the point helper too.
 */
#include "host/linux/screen_plugin.h"

#include "bridge/screen_channel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace {

// The whole numbers from Qt are made doubles, so the channel carries one number type for
// coordinates: 80 goes out as 80.0.
bridge::ChannelValue pointValue(const QPoint &point) {
    return bridge::ValueMap{{bridge::kScreenXKey, double(point.x())},
                            {bridge::kScreenYKey, double(point.y())}};
}

bridge::ChannelValue sizeValue(const QSize &size) {
    return bridge::ValueMap{{bridge::kScreenWidthKey, double(size.width())},
                            {bridge::kScreenHeightKey, double(size.height())}};
}

bridge::ChannelValue displayValue(const QScreen &screen) {
    // Qt's screen name serves as both the id and the display name.
    const QString name = screen.name();
    bridge::ValueMap display{{bridge::kDisplayIdKey, name.toStdString()},
                             {bridge::kDisplayNameKey, name.toStdString()},
                             {bridge::kDisplaySizeKey, sizeValue(screen.geometry().size())},
                             {bridge::kDisplayScaleFactorKey, screen.devicePixelRatio()}};
    const QRect visible = screen.availableGeometry();
    // With no usable area, both visible keys are left out, so a reader must treat them as
    // optional. A 1920 x 1080 screen at the origin with a 40-pixel panel on top gives position (0,
    // 40) and size 1920 x 1040.
    if (visible.isValid()) {
        display.emplace(bridge::kDisplayVisiblePositionKey, pointValue(visible.topLeft()));
        display.emplace(bridge::kDisplayVisibleSizeKey, sizeValue(visible.size()));
    }
    return display;
}

void noDisplay(const bridge::PendingResult &result) {
    result.error("no_display", "No display is connected");
}

} // namespace

void handleScreenCall(const bridge::MethodCall &call, const bridge::PendingResult &result) {
    if (call.method == bridge::kScreenGetPrimaryDisplayMethod) {
        const QScreen *primary = QGuiApplication::primaryScreen();
        // Having no screen is an error for this method, while the list method below answers with
        // an empty list.
        if (primary == nullptr) {
            noDisplay(result);
            return;
        }
        result.success(displayValue(*primary));
    } else if (call.method == bridge::kScreenGetAllDisplaysMethod) {
        bridge::ValueList displays;
        for (const QScreen *screen : QGuiApplication::screens())
            displays.push_back(displayValue(*screen));
        result.success(std::move(displays));
    } else if (call.method == bridge::kScreenGetCursorScreenPointMethod) {
        result.success(pointValue(QCursor::pos()));
    } else {
        result.notImplemented();
    }
}
