/*
 * Asks the host about displays and the pointer over the screen channel, and works out where a
 * window must stand to be centred. Each query goes through one helper that turns a failed call
 * into an exception, and the replies are then checked and converted to Qt types. The position
 * calculation is a plain function with no channel access, working on values queried beforehand.
 */
#include "app/screen_retriever.h"

#include "bridge/plugin_channels.h"
#include "bridge/screen_channel.h"
#include "core/common/app_error.h"
#include "core/common/method_channel_client.h"
#include "ui/window_manager.h"

#include <QRectF>

namespace {

QCoro::Task<bridge::ChannelValue> call(const char *method) {
    const bridge::MethodOutcome outcome =
        co_await MethodChannelClient::invoke(bridge::kScreenChannel, method);
    if (!outcome.isSuccess())
        throw AppError(QStringLiteral("The displays cannot be queried (%1)").arg(QLatin1String(method)));
    co_return outcome.value();
}

QString textOf(const bridge::ValueMap &map, const char *key) {
    const auto it = map.find(key);
    return it != map.end() && it->second.isText() ? QString::fromStdString(it->second.asText()) : QString();
}

// Only the size is required, since centring cannot do without it. A missing id or name becomes
// empty, and a missing scale keeps the default of Display.
Display displayFrom(const bridge::ChannelValue &value) {
    if (!value.isMap())
        throw AppError(QStringLiteral("A display is not described as a map"));
    const bridge::ValueMap &map = value.asMap();
    Display display;
    display.id = textOf(map, bridge::kDisplayIdKey);
    display.name = textOf(map, bridge::kDisplayNameKey);
    const auto size = map.find(bridge::kDisplaySizeKey);
    if (size == map.end())
        throw AppError(QStringLiteral("A display has no size"));
    display.size = sizeFrom(size->second);
    // An explicit none counts as missing: the optional stays empty, and centredWindowPosition
    // falls back to the origin or the full size.
    if (const auto it = map.find(bridge::kDisplayVisiblePositionKey); it != map.end() && !it->second.isNone())
        display.visiblePosition = pointFrom(it->second);
    if (const auto it = map.find(bridge::kDisplayVisibleSizeKey); it != map.end() && !it->second.isNone())
        display.visibleSize = sizeFrom(it->second);
    if (const auto it = map.find(bridge::kDisplayScaleFactorKey); it != map.end()) {
        // The channel keeps integers and reals apart, so a whole scale such as 2 may come as
        // either.
        if (it->second.isReal())
            display.scaleFactor = it->second.asReal();
        else if (it->second.isInteger())
            display.scaleFactor = static_cast<double>(it->second.asInteger());
    }
    return display;
}

} // namespace

QCoro::Task<Display> ScreenRetriever::getPrimaryDisplay() {
    co_return displayFrom(co_await call(bridge::kScreenGetPrimaryDisplayMethod));
}

QCoro::Task<QList<Display>> ScreenRetriever::getAllDisplays() {
    const bridge::ChannelValue value = co_await call(bridge::kScreenGetAllDisplaysMethod);
    if (!value.isList())
        throw AppError(QStringLiteral("The displays are not described as a list"));
    QList<Display> displays;
    // One malformed entry throws and fails the whole query; no partial list is returned.
    for (const bridge::ChannelValue &entry : value.asList())
        displays.append(displayFrom(entry));
    co_return displays;
}

QCoro::Task<QPointF> ScreenRetriever::getCursorScreenPoint() {
    co_return pointFrom(co_await call(bridge::kScreenGetCursorScreenPointMethod));
}

// For example, with a visible area of 1920 by 1040 at (1920, 0) and a window of 1200 by 720, x is
// 1920 + 960 - 600 = 2280 and y is 0 + 520 - 360 = 160. A window larger than the area gets a
// position left of or above its origin.
QPointF centredWindowPosition(QSizeF windowSize, const Display &primary, const QList<Display> &displays,
                              QPointF pointer) {
    // The primary display stands when the list is empty or the pointer lies in none of the areas.
    // Where areas overlap, the first in the list wins.
    const Display *chosen = &primary;
    for (const Display &display : displays) {
        const QPointF origin = display.visiblePosition.value_or(QPointF(0, 0));
        const QRectF area(origin, display.size);
        // Right and bottom edges belong to the next display, as in the system's own rectangles.
        if (pointer.x() >= area.left() && pointer.x() < area.right() && pointer.y() >= area.top() &&
            pointer.y() < area.bottom()) {
            chosen = &display;
            break;
        }
    }
    const QSizeF visible = chosen->visibleSize.value_or(chosen->size);
    const QPointF origin = chosen->visiblePosition.value_or(QPointF(0, 0));
    return {origin.x() + visible.width() / 2 - windowSize.width() / 2,
            origin.y() + visible.height() / 2 - windowSize.height() / 2};
}
