/*
 * Times the two engines by themselves: a check of each configuration, each start until its port
 * accepts, and one request through the proxy. measure runs these steps strictly one after another,
 * so no step's time includes another's. Each helper reports failure as an empty optional, and one
 * missing figure makes the whole result empty.
 */
#include "engine_floor.h"

#include "core/vpn/readiness_poll.h"
#include "support/wait_for.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// Applies to each wait separately, so a whole measurement can take several times this long.
constexpr int kLimitMs = 10000;

// Works from nanoseconds to keep the fraction that elapsed() would cut off: 1,500,000 ns gives
// 1.5.
double millisecondsOf(const QElapsedTimer &clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Only prepares the process; the caller starts it, so that the clock can begin right before the
// launch. Relative file names the engine opens resolve against its own folder.
std::unique_ptr<QProcess> engine(const QString &exe, const QStringList &arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(exe);
    process->setArguments(arguments);
    process->setWorkingDirectory(QFileInfo(exe).absolutePath());
    // Nobody reads the output here; the null device takes it without the engine ever blocking.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    return process;
}

// From the start to the end of the run; none when it fails.
std::optional<double> validation(const QString &exe, const QStringList &arguments) {
    const std::unique_ptr<QProcess> process = engine(exe, arguments);
    QElapsedTimer clock;
    clock.start();
    process->start();
    // The order matters: the exit code means something only after the process has ended normally.
    // A program that cannot be started also fails at the wait.
    if (!process->waitForFinished(kLimitMs) || process->exitStatus() != QProcess::NormalExit ||
        process->exitCode() != 0)
        return std::nullopt;
    return millisecondsOf(clock);
}

// A plain blocking connection attempt: on loopback a port that nobody listens on refuses at once.
bool accepts(quint16 port) {
    // Each attempt takes a new socket, since one whose connect failed cannot be relied on for
    // another try.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

// From the start until the port accepts, tried every 0.2 ms; none when it never does.
std::optional<double> listening(QProcess &process, quint16 port) {
    QElapsedTimer clock;
    clock.start();
    process.start();
    while (clock.elapsed() < kLimitMs) {
        // The port is tried before the pause, so the figure overshoots the real moment by roughly
        // one pause at most.
        if (accepts(port))
            return millisecondsOf(clock);
        if (process.state() == QProcess::NotRunning)
            return std::nullopt;
        ::usleep(200);
    }
    return std::nullopt;
}

void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    // Killing alone does not end the process at once; the wait lets it go before the caller moves
    // on.
    process.kill();
    process.waitForFinished(kLimitMs);
}

} // namespace

std::optional<EngineFloor> EngineFloor::measure(const QString &xrayExe, const QString &singboxExe,
                                                const QString &xrayConfig, const QString &tunnelConfig,
                                                const QUrl &probeUrl) {
    const std::optional<double> xrayValidation = validation(
        xrayExe, {QStringLiteral("run"), QStringLiteral("-test"), QStringLiteral("-config"), xrayConfig});
    const std::optional<double> singboxValidation =
        validation(singboxExe, {QStringLiteral("check"), QStringLiteral("-c"), tunnelConfig});
    // Both checks have run by now, and no engine is started on a configuration that was refused.
    if (!xrayValidation || !singboxValidation)
        return std::nullopt;

    const std::unique_ptr<QProcess> xray =
        engine(xrayExe, {QStringLiteral("run"), QStringLiteral("-config"), xrayConfig});
    const std::unique_ptr<QProcess> singbox =
        engine(singboxExe, {QStringLiteral("run"), QStringLiteral("-c"), tunnelConfig});
    const std::optional<double> xrayListen = listening(*xray, 2081);
    // The second engine starts only once the first accepts connections, so its time is taken with
    // the first already up.
    const std::optional<double> singboxListen = xrayListen ? listening(*singbox, 2080) : std::nullopt;
    // The request the readiness poll makes, once, through the tunnel that now listens.
    std::optional<double> probe;
    if (singboxListen) {
        QElapsedTimer clock;
        clock.start();
        if (test::waitFor(ReadinessPoll::measureThroughProxy(probeUrl, 2080)))
            probe = millisecondsOf(clock);
    }
    // Both engines are stopped before the result is judged, so a failed probe leaves neither
    // running. If xray never listened, singbox was never started and stop returns at once.
    stop(*singbox);
    stop(*xray);
    if (!probe)
        return std::nullopt;
    // A probe time exists only if singbox listened, which was tried only after xray listened, so
    // the single check above covers all three values.
    return EngineFloor{*xrayValidation, *singboxValidation, *xrayListen, *singboxListen, *probe};
}
