// kill_switch_runner activate|deactivate|recover [--fail-oversized-writes]
//
// Runs the operation, prints "true" or "false" on a line of its own and exits with 0 (2 on a
// usage error). A write that goes past the file-size limit ends the process (the default), so a
// test can stop it at its next file write by lowering that limit from outside; with
// --fail-oversized-writes such a write fails instead.
#include "core/vpn/kill_switch.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <functional>

namespace {

QCoro::Task<> runAndQuit(std::function<QCoro::Task<bool>()> operation, bool &done) {
    auto running = operation();
    const bool result = co_await std::move(running);
    std::printf("%s\n", result ? "true" : "false");
    std::fflush(stdout);
    done = true;
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    std::signal(SIGXFSZ, args.contains(QStringLiteral("--fail-oversized-writes")) ? SIG_IGN : SIG_DFL);

    std::function<QCoro::Task<bool>()> operation;
    const QString name = args.value(0);
    if (name == QLatin1String("activate"))
        operation = &KillSwitch::activateKillSwitch;
    else if (name == QLatin1String("deactivate"))
        operation = &KillSwitch::deactivateKillSwitch;
    else if (name == QLatin1String("recover"))
        operation = &KillSwitch::recoverKillSwitchIfNeeded;
    else {
        std::fprintf(stderr,
                     "usage: kill_switch_runner activate|deactivate|recover [--fail-oversized-writes]\n");
        return 2;
    }

    bool done = false;
    auto task = runAndQuit(operation, done);
    // An operation with nothing to wait for has already ended here.
    if (!done)
        app.exec();
    return done ? 0 : 1;
}
