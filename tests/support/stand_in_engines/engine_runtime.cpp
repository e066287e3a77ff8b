#include "engine_runtime.h"

#include "engine_output.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

void toStandardOutput(QtMsgType, const QMessageLogContext &, const QString &message) {
    engine_output::out(QStringLiteral("[qt] ") + message);
}

#ifdef _WIN32
// A console program on Windows hears a stop as a console control event: Ctrl+C or Ctrl+Break
// from its console group, or the console closing, the user logging off, the system shutting
// down. The real engines take every one of them as the end and exit with 0. A kill through the
// process handle (TerminateProcess, which is what the app's stop does) reaches no handler at all.
BOOL WINAPI endOnControlEvent(DWORD) {
    std::_Exit(0);
}
#else
void endNow(int) {
    _exit(0);
}
#endif

} // namespace

namespace engine_runtime {

void prepareProcess() {
    qInstallMessageHandler(toStandardOutput);
#ifdef _WIN32
    SetConsoleCtrlHandler(endOnControlEvent, TRUE);
    // The engines write bare line feeds, as they do everywhere; text mode would add carriage
    // returns. A closed pipe has no signal here: the write fails and the engine goes on.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#else
    struct sigaction action = {};
    action.sa_handler = endNow;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void start(const FaultPlan &plan, EngineLog &log, const InboundAddresses &inbounds,
           std::function<void()> openInbounds) {
    plan.printStartupOutput();
    // An engine on its way out opens nothing: both timers may come due in one pass of the loop,
    // and a port open for the moment before the exit would look like a ready engine.
    auto exiting = std::make_shared<bool>(false);
    if (plan.exitCode) {
        const int code = *plan.exitCode;
        QTimer::singleShot(plan.exitAfterMs, QCoreApplication::instance(), [code, &log, exiting] {
            *exiting = true;
            log.warning(QStringLiteral("stand-in engine: exiting with code %1 as asked").arg(code));
            QCoreApplication::exit(code);
        });
    }
    if (plan.neverListen) {
        log.warning(QStringLiteral("stand-in engine: the inbounds stay closed as asked"));
        for (const auto &[address, port] : inbounds) {
            if (port == 0)
                continue;
            // Without a shared address no other socket can bind the port while this one holds it.
            auto *held = new QTcpSocket(QCoreApplication::instance());
            if (!held->bind(address, port, QAbstractSocket::DontShareAddress))
                log.warning(QStringLiteral("stand-in engine: cannot hold %1:%2: %3")
                                .arg(address.toString())
                                .arg(port)
                                .arg(held->errorString()));
        }
        return;
    }
    // Always from the event loop, so that a listen failure can end it with its exit code.
    QTimer::singleShot(plan.listenDelayMs, QCoreApplication::instance(),
                       [open = std::move(openInbounds), exiting] {
                           if (!*exiting)
                               open();
                       });
}

} // namespace engine_runtime
