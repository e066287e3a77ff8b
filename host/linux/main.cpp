// ZelmoVPN, the host program for Linux: it runs the app library in its window.
#include "host/linux/guarded_application.h"
#include "host/linux/host_program.h"

#include "bridge/local_messenger.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    // Taken before Qt removes the options it knows: the app gets the command line as given.
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    // The process's messenger: it lives until the process ends, so app code never outlives it.
    bridge::LocalMessenger messenger;
    // What an app handler throws while an event is delivered goes to the app's error channel.
    GuardedApplication application(argc, argv, &messenger);
    QApplication::setApplicationName(QStringLiteral("ZelmoVPN"));
    QApplication::setQuitOnLastWindowClosed(false);

    int code = 0;
    {
        HostProgram program(std::move(arguments), messenger);
        code = program.run();
    }
    // The app library stays loaded to the end; its exit-time destructors would race with work
    // it left on other threads, so the process ends without them.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
