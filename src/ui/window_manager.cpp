/*
 * Wraps the host's window-management channel in coroutines: a public method sends one named call
 * through _call and waits for the outcome. _call turns an unsuccessful outcome into AppError, so
 * the public methods see successful values only. Answers then pass through readers that check the
 * type first and throw AppError for a wrong shape. No state is kept between calls.
 */
#include "ui/window_manager.h"

#include "bridge/plugin_channels.h"
#include "bridge/window_manager_channel.h"
#include "core/common/app_error.h"
#include "core/common/method_channel_client.h"

namespace {

// Builds the AppError text for an outcome that is not a success. The host's error message is read
// only in the last case, once a missing channel and an unknown method are ruled out.
QString describe(const char *method, const bridge::MethodOutcome &outcome) {
    if (outcome.isNoHandler())
        return QStringLiteral("The window cannot be managed (no window-management channel)");
    if (outcome.isNotImplemented())
        return QStringLiteral("The window cannot be managed (%1 is not implemented)")
            .arg(QLatin1String(method));
    return QStringLiteral("The window cannot be managed (%1: %2)")
        .arg(QLatin1String(method), QString::fromStdString(outcome.errorMessage()));
}

// Integers and reals are distinct types in a channel value, so a whole number such as 800 is read
// as 800.0 instead of being refused. A missing key and a value of another type throw different
// texts.
double realFrom(const bridge::ValueMap &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end())
        throw AppError(QStringLiteral("The window's answer has no \"%1\"").arg(QLatin1String(key)));
    if (it->second.isReal())
        return it->second.asReal();
    if (it->second.isInteger())
        return static_cast<double>(it->second.asInteger());
    throw AppError(
        QStringLiteral("The window's answer has a \"%1\" that is not a number").arg(QLatin1String(key)));
}

// The result refers into the given value, so that value must outlive each use of the map.
const bridge::ValueMap &mapFrom(const bridge::ChannelValue &value) {
    if (!value.isMap())
        throw AppError(QStringLiteral("The window's answer is not a map"));
    return value.asMap();
}

bool booleanFrom(const bridge::ChannelValue &value) {
    if (!value.isBoolean())
        throw AppError(QStringLiteral("The window's answer is not a boolean"));
    return value.asBoolean();
}

// The minimum and maximum size calls send the device pixel ratio along with the size; setSize
// sends the plain map of sizeValue.
bridge::ChannelValue sizeWithRatio(QSizeF size, double ratio) {
    return bridge::ValueMap{{bridge::kWindowWidthKey, size.width()},
                            {bridge::kWindowHeightKey, size.height()},
                            {bridge::kWindowDevicePixelRatioKey, ratio}};
}

} // namespace

bridge::ChannelValue sizeValue(QSizeF size) {
    return bridge::ValueMap{{bridge::kWindowWidthKey, size.width()},
                            {bridge::kWindowHeightKey, size.height()}};
}

bridge::ChannelValue pointValue(QPointF point) {
    return bridge::ValueMap{{bridge::kWindowXKey, point.x()}, {bridge::kWindowYKey, point.y()}};
}

QSizeF sizeFrom(const bridge::ChannelValue &value) {
    const bridge::ValueMap &map = mapFrom(value);
    // A braced list is evaluated left to right, so when both entries are missing the error names
    // the width.
    return {realFrom(map, bridge::kWindowWidthKey), realFrom(map, bridge::kWindowHeightKey)};
}

QPointF pointFrom(const bridge::ChannelValue &value) {
    const bridge::ValueMap &map = mapFrom(value);
    return {realFrom(map, bridge::kWindowXKey), realFrom(map, bridge::kWindowYKey)};
}

// The method name is kept as a bare pointer across the wait and read again for the error text, so
// it must stay valid until the call ends, not just until it starts.
QCoro::Task<bridge::ChannelValue> WindowManager::_call(const char *method, bridge::ChannelValue argument) {
    const bridge::MethodOutcome outcome =
        co_await MethodChannelClient::invoke(bridge::kWindowManagerChannel, method, std::move(argument));
    if (!outcome.isSuccess())
        throw AppError(describe(method, outcome));
    co_return outcome.value();
}

QCoro::Task<void> WindowManager::ensureInitialized() {
    // The value of a successful answer is dropped here, as in the other calls that return nothing;
    // a failure still throws.
    co_await _call(bridge::kWindowEnsureInitializedMethod);
}
QCoro::Task<void> WindowManager::waitUntilReadyToShow() {
    co_await _call(bridge::kWindowWaitUntilReadyToShowMethod);
}
QCoro::Task<bool> WindowManager::isFullScreen() {
    // A successful answer of another type, such as a map, throws in booleanFrom rather than
    // counting as false.
    co_return booleanFrom(co_await _call(bridge::kWindowIsFullScreenMethod));
}
QCoro::Task<void> WindowManager::setFullScreen(bool value) {
    co_await _call(bridge::kWindowSetFullScreenMethod, value);
}
QCoro::Task<bool> WindowManager::isMaximized() {
    co_return booleanFrom(co_await _call(bridge::kWindowIsMaximizedMethod));
}
QCoro::Task<void> WindowManager::unmaximize() {
    co_await _call(bridge::kWindowUnmaximizeMethod);
}
QCoro::Task<bool> WindowManager::isMinimized() {
    co_return booleanFrom(co_await _call(bridge::kWindowIsMinimizedMethod));
}
QCoro::Task<void> WindowManager::restore() {
    co_await _call(bridge::kWindowRestoreMethod);
}
QCoro::Task<void> WindowManager::setSize(QSizeF size) {
    co_await _call(bridge::kWindowSetSizeMethod, sizeValue(size));
}
QCoro::Task<QSizeF> WindowManager::getSize() {
    // The awaited value is a temporary that lives to the end of this expression, long enough for
    // sizeFrom to read the map inside it.
    co_return sizeFrom(co_await _call(bridge::kWindowGetSizeMethod));
}
QCoro::Task<void> WindowManager::setPosition(QPointF position) {
    co_await _call(bridge::kWindowSetPositionMethod, pointValue(position));
}
QCoro::Task<void> WindowManager::setMinimumSize(QSizeF size, double devicePixelRatio) {
    co_await _call(bridge::kWindowSetMinimumSizeMethod, sizeWithRatio(size, devicePixelRatio));
}
QCoro::Task<void> WindowManager::setMaximumSize(QSizeF size, double devicePixelRatio) {
    co_await _call(bridge::kWindowSetMaximumSizeMethod, sizeWithRatio(size, devicePixelRatio));
}
QCoro::Task<void> WindowManager::setSkipTaskbar(bool value) {
    co_await _call(bridge::kWindowSetSkipTaskbarMethod, value);
}
QCoro::Task<void> WindowManager::setTitle(QString title) {
    // toStdString converts the title from Qt's UTF-16 to UTF-8.
    co_await _call(bridge::kWindowSetTitleMethod, title.toStdString());
}
QCoro::Task<void> WindowManager::setResizable(bool value) {
    co_await _call(bridge::kWindowSetResizableMethod, value);
}
QCoro::Task<void> WindowManager::setMaximizable(bool value) {
    co_await _call(bridge::kWindowSetMaximizableMethod, value);
}
QCoro::Task<void> WindowManager::show() {
    co_await _call(bridge::kWindowShowMethod);
}
QCoro::Task<void> WindowManager::focus() {
    co_await _call(bridge::kWindowFocusMethod);
}
QCoro::Task<void> WindowManager::minimize() {
    co_await _call(bridge::kWindowMinimizeMethod);
}
QCoro::Task<void> WindowManager::close() {
    co_await _call(bridge::kWindowCloseMethod);
}
QCoro::Task<void> WindowManager::startDragging() {
    // WindowDragArea runs this as a detached task, so its press handler does not wait for the
    // answer.
    co_await _call(bridge::kWindowStartDraggingMethod);
}
