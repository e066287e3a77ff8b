#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace bridge {
class LocalMessenger;
}

class AppLibrary;
class FileSelectorPlugin;
class HostTray;
class HostWindow;
class NotificationsPlugin;
class SingleInstance;
class SodiumSecretProtector;
class TerminationSignals;
class WindowManagerPlugin;

// The host's run, from the single-instance check to the end: the engine clean-up, the hidden main
// window, the tray icon, the channels, the app library's start, and the window shown at the
// app's first frame. It ends through the tray's Quit (or a termination signal), which the app is
// told of before its engines are cleaned up.
class HostProgram : public QObject {
    Q_OBJECT

public:
    // arguments: the command line after the program name, as given (UTF-8). The messenger is the
    // process's; it must outlive the program, since app code may run until the window is gone.
    HostProgram(std::vector<std::string> arguments, bridge::LocalMessenger &messenger);
    ~HostProgram() override;

    // Runs the event loop; the process's exit code. Failures to start are told on standard error
    // and give 1.
    int run();

private:
    void registerChannels();
    int startApp();
    void bringWindowToFront();
    // Removes the icon, tells the app and cleans up the engines, once; then the event loop ends.
    void quit();
    void end();

    std::vector<std::string> _arguments;
    // By reference to a forward declaration: the bridge's headers are beyond what moc can read.
    bridge::LocalMessenger &_messenger;
    std::unique_ptr<SingleInstance> _instance;
    std::unique_ptr<AppLibrary> _library;
    std::unique_ptr<SodiumSecretProtector> _protector;
    std::unique_ptr<HostWindow> _window;
    std::unique_ptr<HostTray> _tray;
    std::unique_ptr<WindowManagerPlugin> _windowManager;
    std::unique_ptr<NotificationsPlugin> _notifications;
    std::unique_ptr<FileSelectorPlugin> _fileSelector;
    std::unique_ptr<TerminationSignals> _signals;
    std::unique_ptr<QObject> _control;
    bool _firstFrameShown = false;
    bool _ended = false;
};
