#include "engine_runtime.h"

#include "engine_output.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {

void endNow(int) {
    _exit(0);
}

void toStandardOutput(QtMsgType, const QMessageLogContext &, const QString &message) {
    engine_output::out(QStringLiteral("[qt] ") + message);
}

} // namespace

namespace engine_runtime {

void prepareProcess() {
    qInstallMessageHandler(toStandardOutput);
    struct sigaction action = {};
    action.sa_handler = endNow;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void start(const FaultPlan &plan, EngineLog &log, std::function<void()> openInbounds) {
    plan.printStartupOutput();
    if (plan.exitCode) {
        const int code = *plan.exitCode;
        QTimer::singleShot(plan.exitAfterMs, QCoreApplication::instance(), [code, &log] {
            log.warning(QStringLiteral("stand-in engine: exiting with code %1 as asked").arg(code));
            QCoreApplication::exit(code);
        });
    }
    if (plan.neverListen) {
        log.warning(QStringLiteral("stand-in engine: the inbounds stay closed as asked"));
        return;
    }
    // Always from the event loop, so that a listen failure can end it with its exit code.
    QTimer::singleShot(plan.listenDelayMs, QCoreApplication::instance(), std::move(openInbounds));
}

} // namespace engine_runtime
