/*
 * Carries the host through its run on one path: run() builds the parts in the order they depend on
 * each other, registers the channel handlers, starts the app library and then hands control to the
 * event loop. From there the work is driven by signals from the tray, the window and the instance
 * lock, and by the app's calls over the messenger. The first-frame flag decides when the window
 * may be shown. A refused start, a quit and the loop's own return all lead to end(), which does
 * its work once.
 */
#include "host/linux/host_program.h"

#include "host/common/windows_channel_handler.h"
#include "host/linux/app_library.h"
#include "host/linux/engine_cleanup.h"
#include "host/linux/file_selector_plugin.h"
#include "host/linux/host_control.h"
#include "host/linux/host_icon.h"
#include "host/linux/host_tray.h"
#include "host/linux/host_window.h"
#include "host/linux/notifications_plugin.h"
#include "host/linux/screen_plugin.h"
#include "host/linux/single_instance.h"
#include "host/linux/sodium_secret_protector.h"
#include "host/linux/termination_signals.h"
#include "host/linux/window_manager_plugin.h"

#include "bridge/host_lifecycle_channel.h"
#include "bridge/local_messenger.h"
#include "bridge/plugin_channels.h"
#include "bridge/view_channel.h"
#include "bridge/windows_channel.h"

#include <QApplication>
#include <QThreadPool>

#include <cstdio>

namespace {

// The text is converted to the locale's encoding for the terminal, and the flush puts it out even
// if the process ends abruptly afterwards.
void tell(const QString &text) {
    std::fprintf(stderr, "ZelmoVPN: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

HostProgram::HostProgram(std::vector<std::string> arguments, bridge::LocalMessenger &messenger)
    : _arguments(std::move(arguments)), _messenger(messenger) {}

// Defined here because the unique_ptr members need the complete types to delete them, and the
// header only declares those.
HostProgram::~HostProgram() = default;

int HostProgram::run() {
    _instance = std::make_unique<SingleInstance>();
    // Another instance holding the lock is a normal outcome, so the exit code is 0. A folder or
    // lock that cannot be used makes claim() return true instead; an unfit folder also leaves a
    // problem text, which is told while the run goes on.
    if (!_instance->claim())
        return 0;
    if (!_instance->problem().isEmpty())
        tell(_instance->problem());

    const QString engineFolder = engineTempFolder();
    cleanUpEngineProcesses(engineFolder);

    _library = std::make_unique<AppLibrary>();
    // A failure here returns without end(), since neither the tray icon nor the app has been
    // started yet.
    if (!_library->load(AppLibrary::pathBeside(QCoreApplication::applicationDirPath()))) {
        tell(_library->errorText());
        return 1;
    }

    const QIcon icon = hostIcon();
    QApplication::setWindowIcon(icon);
    _window = std::make_unique<HostWindow>();
    cleanUpEngineProcesses(engineFolder);
    _tray = std::make_unique<HostTray>(icon);
    _tray->add();

    // A wake-up or tray click that comes before the app's first frame shows nothing by itself;
    // bringWindowToFront() drops it, and the first frame brings the window up.
    connect(_instance.get(), &SingleInstance::wakeUpRequested, this, &HostProgram::bringWindowToFront);
    connect(_window.get(), &HostWindow::hiddenOnClose, _tray.get(), &HostTray::showBalloonOnce);
    connect(_tray.get(), &HostTray::openRequested, this, &HostProgram::bringWindowToFront);
    connect(_tray.get(), &HostTray::quitRequested, this, &HostProgram::quit);
    _signals = std::make_unique<TerminationSignals>();
    connect(_signals.get(), &TerminationSignals::received, this, &HostProgram::quit);
#ifndef ZELMO_PRODUCTION
    // Present only in builds without ZELMO_PRODUCTION. It is kept as a plain QObject, so the
    // header needs no knowledge of HostControl, and the virtual destructor still deletes it
    // properly.
    auto control = std::make_unique<HostControl>(_window.get(), _tray.get());
    control->listenFromEnvironment();
    _control = std::move(control);
#endif

    // The handlers must be in place before startApp(), because the app receives the messenger
    // there and may call a channel while it is still starting.
    registerChannels();
    // The tray icon is already showing at this point, so a refused start goes through end() as
    // well. The exit code is 1 whatever number the app answered.
    if (const int refused = startApp(); refused != 0) {
        end();
        return 1;
    }

    const int code = QApplication::exec();
    // The app may have ended the loop itself; the end of the run is the same.
    end();
    // Puts an empty handler in place of the one that reaches _protector before the window and the
    // app's widgets are destroyed, so calls made during that teardown no longer get to it.
    _messenger.setMethodCallHandler(bridge::kWindowsChannel, {});
    // The app's widgets go with the window, while the messenger still answers.
    _window.reset();
    // Gives background tasks up to 5 seconds to finish. The result is not looked at, so a longer
    // task does not hold up the exit.
    QThreadPool::globalInstance()->waitForDone(5000);
    return code;
}

void HostProgram::registerChannels() {
    _messenger.setMethodCallHandler(bridge::kViewChannel,
                                    [this](const bridge::MethodCall &call, bridge::PendingResult result) {
                                        if (call.method != bridge::kViewFirstFrameMethod) {
                                            result.notImplemented();
                                            return;
                                        }
                                        result.success();
                                        if (!_firstFrameShown) {
                                            // Set before the call, because bringWindowToFront()
                                            // tests this flag. Later first-frame reports are still
                                            // answered with success but do not raise the window
                                            // again.
                                            _firstFrameShown = true;
                                            bringWindowToFront();
                                        }
                                    });

    // Must exist before its handler can run, since the handler dereferences the pointer without a
    // check.
    _protector = std::make_unique<SodiumSecretProtector>(SodiumSecretProtector::defaultKeyFolder());
    _messenger.setMethodCallHandler(bridge::kWindowsChannel,
                                    [this](const bridge::MethodCall &call, bridge::PendingResult result) {
                                        handleWindowsChannelCall(*_protector, call, result);
                                    });

    // These plugins take the window and the tray, so run() has to create both before it registers
    // the channels.
    _fileSelector = std::make_unique<FileSelectorPlugin>(_window.get());
    _notifications = std::make_unique<NotificationsPlugin>(_tray.get());
    _windowManager = std::make_unique<WindowManagerPlugin>(_window.get());
    _messenger.setMethodCallHandler(bridge::kFileSelectorChannel,
                                    [this](const bridge::MethodCall &call, bridge::PendingResult result) {
                                        _fileSelector->handle(call, result);
                                    });
    _messenger.setMethodCallHandler(bridge::kNotificationsChannel,
                                    [this](const bridge::MethodCall &call, bridge::PendingResult result) {
                                        _notifications->handle(call, result);
                                    });
    _messenger.setMethodCallHandler(
        bridge::kScreenChannel,
        [](const bridge::MethodCall &call, bridge::PendingResult result) { handleScreenCall(call, result); });
    _messenger.setMethodCallHandler(bridge::kWindowManagerChannel,
                                    [this](const bridge::MethodCall &call, bridge::PendingResult result) {
                                        _windowManager->handle(call, result);
                                    });
}

int HostProgram::startApp() {
    // The pointers borrow the strings held in _arguments, while this array itself lives only until
    // the function returns. The closing null follows the C convention and is not counted: two
    // arguments give three entries and a count of 2.
    std::vector<const char *> argv;
    argv.reserve(_arguments.size() + 1);
    for (const std::string &argument : _arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const ZelmoAppStart start = bridge::makeAppStart(&_messenger, int(_arguments.size()), argv.data(),
                                                     ZELMO_APP_VIEW_QT_WIDGET, _window->content());
    // Zero means that the app started; another answer is told on standard error and passed back,
    // and run() then gives up.
    const int answer = _library->entry()(&start);
    if (answer != 0)
        tell(QStringLiteral("the app did not start (it answered %1); an app library built for another "
                            "version of the host (this host speaks version %2) answers so too")
                 .arg(answer)
                 .arg(bridge::kAppEntryVersion));
    return answer;
}

void HostProgram::bringWindowToFront() {
    // Before the app's first frame the window would show empty; the first frame shows it.
    if (_firstFrameShown && _window)
        _window->bringToFront();
}

// end() comes first, so the app hears of the ending while the loop still runs. exit(0) then makes
// exec() return 0 in run(), whose own call of end() finds the work done.
void HostProgram::quit() {
    end();
    QCoreApplication::exit(0);
}

void HostProgram::end() {
    if (_ended)
        return;
    // Set before the steps below, so a call that comes back here while the app is being told
    // returns at once instead of repeating them.
    _ended = true;
    if (_tray)
        _tray->remove();
    // The app first, while its engines still run: the end of an engine it sees afterwards is not
    // a drop of its tunnel (bridge/host_lifecycle_channel.h).
    _messenger.invokeMethod(bridge::kHostLifecycleChannel, bridge::MethodCall{bridge::kHostEndingMethod, {}},
                            [](bridge::MethodOutcome) {});
    cleanUpEngineProcesses(engineTempFolder());
}
