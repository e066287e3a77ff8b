#include "host/linux/termination_signals.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The one write end the handler may touch; the handler itself only writes a byte. A process has
// one set of signal handlers, so this is the process's one receiver.
int gSignalWriteEnd = -1;

void onSignal(int) {
    const char byte = 1;
    if (gSignalWriteEnd >= 0)
        (void)!::write(gSignalWriteEnd, &byte, 1);
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0)
        return;
    gSignalWriteEnd = ends[1];
    _notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(int(_notifier->socket()), buffer, sizeof buffer) > 0) {
        }
        emit received();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    if (_notifier) {
        ::close(int(_notifier->socket()));
        ::close(gSignalWriteEnd);
        gSignalWriteEnd = -1;
    }
}
