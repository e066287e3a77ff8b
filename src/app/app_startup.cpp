/*
 * Brings the app from a bare host view to a running root widget. The error hooks send failures to
 * the log and the crash report, and the host-event handlers react to messages that arrive later.
 * The start itself is one coroutine that awaits the window set-up, the kill-switch recovery and
 * the notification registration in turn, then builds the root and schedules the first-frame
 * report. The hooks belong before the start, so that errors raised during it have somewhere to go.
 * Because the coroutine suspends often, widgets that the host may delete are held through guarded
 * pointers.
 */
#include "app/app_startup.h"

#include "app/host_ending.h"
#include "app/screen_retriever.h"
#include "app/zelmo_vpn_app.h"
#include "bridge/framework_errors_channel.h"
#include "bridge/host_lifecycle_channel.h"
#include "bridge/view_channel.h"
#include "bridge/window_manager_channel.h"
#include "core/common/app_error.h"
#include "core/common/detached_task.h"
#include "core/common/method_channel_client.h"
#include "core/logging/app_log.h"
#include "core/logging/crash_report.h"
#include "core/notifications/notification_service.h"
#include "core/vpn/windows_vpn_service.h"
#include "ui/app_fonts.h"
#include "ui/widgets/window_chrome.h"
#include "ui/window_manager.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// Logical pixels. The same size serves as the initial size, the minimum and the maximum, so
// changing it here changes all three.
constexpr double kWindowWidth = 1200;
constexpr double kWindowHeight = 720;
const QString kWindowTitle = QStringLiteral("Zelmo VPN");

// A missing key and a value that is not text both give an empty string, so a malformed report
// still gets through with blanks.
QString textIn(const bridge::ValueMap &map, const char *key) {
    const auto it = map.find(key);
    return it != map.end() && it->second.isText() ? QString::fromStdString(it->second.asText()) : QString();
}

// A step that failed after the hooks exist: it goes where any other error goes, and the start
// goes on.
void startupStepFailed(const QString &step, const std::exception_ptr &error) {
    // The step name goes into both the log line and the crash report, which is how failures of
    // different steps are told apart.
    const QString message = QStringLiteral("Start-up step failed: %1").arg(step);
    const QString detail = errorMessage(error);
    detached::start(AppLog::error(message, detail));
    reportCrashInBackground(Json{{"library", "startup"}, {"step", step.toStdString()}},
                            message + QStringLiteral(": ") + detail);
}

// Each request waits for the one before it, so resizing and maximising are switched off before the
// window is asked to show, and focus is asked for last.
QCoro::Task<void> afterReady() {
    co_await WindowManager::setResizable(false);
    co_await WindowManager::setMaximizable(false);
    co_await WindowManager::show();
    co_await WindowManager::focus();
}

// Reads the size back from the window instead of using the constants, so the position fits the
// size it really has. It must therefore run after setSize.
QCoro::Task<void> centre() {
    const QSizeF size = co_await WindowManager::getSize();
    const Display primary = co_await ScreenRetriever::getPrimaryDisplay();
    const QList<Display> displays = co_await ScreenRetriever::getAllDisplays();
    const QPointF pointer = co_await ScreenRetriever::getCursorScreenPoint();
    co_await WindowManager::setPosition(centredWindowPosition(size, primary, displays, pointer));
}

} // namespace

void AppStartup::frameworkErrorHook(const QString &exception, const QString &library,
                                    const std::optional<QString> &stack) {
    qWarning("%s: %s", qUtf8Printable(kFrameworkErrorLabel), qUtf8Printable(exception));
    detached::start(AppLog::error(kFrameworkErrorLabel, exception, stack));
    reportCrashInBackground(Json{{"library", library.toStdString()}}, exception, stack);
}

// An empty stack becomes no stack at all, so neither the log nor the crash report carries a blank
// trace.
void AppStartup::uncaughtErrorHook(const QString &message, const QString &stack) {
    const std::optional<QString> trace = stack.isEmpty() ? std::nullopt : std::optional<QString>(stack);
    detached::start(AppLog::error(QStringLiteral("Uncaught"), message, trace));
    reportCrashInBackground(Json{{"library", "platform_dispatcher"}}, message, trace);
}

void AppStartup::installErrorHooks(bridge::Messenger *messenger) {
    messenger->setMethodCallHandler(
        bridge::kFrameworkErrorsChannel, [](const bridge::MethodCall &call, bridge::PendingResult result) {
            if (call.method != bridge::kFrameworkErrorReportMethod || !call.argument.isMap()) {
                result.notImplemented();
                return;
            }
            const bridge::ValueMap &report = call.argument.asMap();
            const QString stack = textIn(report, bridge::kFrameworkErrorStackKey);
            const QString library = textIn(report, bridge::kFrameworkErrorLibraryKey);
            // The library field selects the hook. An exception thrown in a timer event, for
            // example, arrives from ReportingApplication with the event-loop library and is logged
            // as "Uncaught"; one from a paint event takes the other branch and is logged under the
            // framework label.
            if (library == QLatin1String(bridge::kFrameworkErrorEventLoopLibrary)) {
                uncaughtErrorHook(textIn(report, bridge::kFrameworkErrorExceptionKey), stack);
                result.success();
                return;
            }
            frameworkErrorHook(textIn(report, bridge::kFrameworkErrorExceptionKey),
                               textIn(report, bridge::kFrameworkErrorLibraryKey),
                               stack.isEmpty() ? std::nullopt : std::optional<QString>(stack));
            result.success();
        });
    detached::setUncaughtErrorHook(&AppStartup::uncaughtErrorHook);
}

// The handler can outlive the root, hence the QPointer. With a null or already destroyed root, a
// visibility call changes nothing and still succeeds.
void AppStartup::installHostEvents(bridge::Messenger *messenger, QWidget *ownRoot) {
    messenger->setMethodCallHandler(bridge::kWindowManagerEventsChannel, [root = QPointer<QWidget>(ownRoot)](
                                                                             const bridge::MethodCall &call,
                                                                             bridge::PendingResult result) {
        if (call.method == bridge::kWindowSystemFontsChangedMethod) {
            AppFonts::reloadSystemFonts();
            result.success();
        } else if (call.method == bridge::kWindowVisibilityChangedMethod) {
            if (!call.argument.isBoolean()) {
                result.error(bridge::kWindowInvalidArgumentErrorCode, "visibilityChanged takes a boolean");
                return;
            }
            // Hidden, the root tells every widget inside it: what only draws stops, and the
            // show brings it back, brought up to date, before the window is seen.
            if (root)
                root->setVisible(call.argument.asBoolean());
            result.success();
        } else {
            result.notImplemented();
        }
    });
    messenger->setMethodCallHandler(bridge::kHostLifecycleChannel,
                                    [](const bridge::MethodCall &call, bridge::PendingResult result) {
                                        if (call.method != bridge::kHostEndingMethod) {
                                            result.notImplemented();
                                            return;
                                        }
                                        HostEnding::stopTunnelWork();
                                        result.success();
                                    });
}

// One failing step abandons the rest, including the show and focus at the end; run catches the
// error and continues with the window as it then is.
QCoro::Task<void> AppStartup::_initWindowChrome(double devicePixelRatio) {
    co_await WindowManager::ensureInitialized();
    setWindowChromeActive(true);
    co_await WindowManager::waitUntilReadyToShow();
    // These states are left before sizing, so that size and position apply to a normal window.
    // Full screen goes first because leaving it may bring back a maximised window, which the next
    // check then handles.
    if (co_await WindowManager::isFullScreen())
        co_await WindowManager::setFullScreen(false);
    if (co_await WindowManager::isMaximized())
        co_await WindowManager::unmaximize();
    if (co_await WindowManager::isMinimized())
        co_await WindowManager::restore();
    const QSizeF size(kWindowWidth, kWindowHeight);
    co_await WindowManager::setSize(size);
    co_await centre();
    // Equal limits pin the window at 1200 by 720. They follow setSize, so the window already has
    // that size when they take effect.
    co_await WindowManager::setMinimumSize(size, devicePixelRatio);
    co_await WindowManager::setMaximumSize(size, devicePixelRatio);
    co_await WindowManager::setSkipTaskbar(false);
    co_await WindowManager::setTitle(kWindowTitle);
    // Runs on while the start-up goes on.
    detached::start(afterReady());
}

// The view must be alive on entry, since its pixel ratio is read before the first suspension.
// After that only the guarded pointer is used.
QCoro::Task<ZelmoVpnApp *> AppStartup::run(QWidget *view) {
    QPointer<QWidget> host(view);
    try {
        co_await _initWindowChrome(view->devicePixelRatioF());
    } catch (...) {
        startupStepFailed(QStringLiteral("window options"), std::current_exception());
    }
    co_await AppLog::info(QStringLiteral("Zelmo VPN starting"));
    // Each step has its own try block, so a failed recovery does not keep the notifications from
    // being registered.
    try {
        if (co_await WindowsVpnService::recoverKillSwitchIfNeeded())
            co_await AppLog::warn(QStringLiteral("Restored internet after stuck kill switch"));
    } catch (...) {
        startupStepFailed(QStringLiteral("kill-switch recovery"), std::current_exception());
    }
    try {
        co_await NotificationService::initialize();
    } catch (...) {
        startupStepFailed(QStringLiteral("notification registration"), std::current_exception());
    }
    // The host may have deleted the view during the awaits. Then no root is made and no first
    // frame is reported.
    if (!host)
        co_return nullptr;
    auto *root = new ZelmoVpnApp;
    // A widget holds one layout, so an existing one is reused. Adding the root to it makes the
    // host view its parent, and so its owner.
    if (!host->layout()) {
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    host->layout()->addWidget(root);
    root->show();
    reportFirstFrame(root);
    co_return root;
}

void AppStartup::reportFirstFrame(QWidget *root) {
    QPointer<QWidget> guard(root);
    // A zero timer fires only once control is back in the event loop, after the current call chain
    // ends. With the root as context, the timer is dropped if the root is destroyed first.
    QTimer::singleShot(0, root, [guard] {
        if (!guard)
            return;
        // Drawing into an image proves the first frame can be drawn while the window is still
        // hidden; the host shows the window on this report.
        guard->grab();
        detached::start(MethodChannelClient::invoke(bridge::kViewChannel, bridge::kViewFirstFrameMethod));
    });
}
