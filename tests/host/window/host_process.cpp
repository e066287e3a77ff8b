/*
 * Copies the ZelmoVPN executable into a temporary folder, runs it as a child process and questions
 * it over a local socket. The socket path is worked out from XDG_RUNTIME_DIR here and passed on in
 * the child's environment. Each query makes its own connection, sends one line and reads one back,
 * and the state and visibility checks build on that.
 */
#include "host_process.h"

#include "support/test_program.h"
#include "support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>

HostLayout::HostLayout(const QString &app) {
    if (!_folder.isValid() || !QFile::copy(test_program::path("ZelmoVPN"), executable()))
        return;
    if (!app.isEmpty()) {
        QDir(_folder.path()).mkpath("data");
        if (!QFile::copy(test_program::path(app), _folder.filePath("data/app.so")))
            return;
    }
    // Reached only when each copy succeeded.
    _valid = true;
}

HostProcess::HostProcess(const QString &executable, const QProcessEnvironment &environment) {
    QProcessEnvironment withControl = environment;
    withControl.insert("ZELMO_HOST_CONTROL_SOCKET", controlSocketPath());
    _process.setProcessEnvironment(withControl);
    _process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    _process.start(executable, {});
    _started = _process.waitForStarted(5000);
}

HostProcess::~HostProcess() {
    if (isRunning()) {
        _process.kill();
        _process.waitForFinished();
    }
}

QString HostProcess::controlSocketPath() {
    return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath("host-control");
}

bool HostProcess::waitForExit(int timeoutMs) {
    return test::waitUntil([this] { return !isRunning(); }, timeoutMs);
}

QByteArray HostProcess::standardError() {
    // Reading drains the process's buffer, so the text is gathered for repeated calls.
    _err += _process.readAllStandardError();
    return _err;
}

QByteArray HostProcess::command(const QByteArray &line) const {
    QLocalSocket socket;
    socket.connectToServer(controlSocketPath());
    if (!socket.waitForConnected(1000))
        return {};
    socket.write(line + '\n');
    socket.waitForBytesWritten(1000);
    // An answer can arrive in pieces, so it waits for a full line, up to five seconds per piece.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(5000))
            return {};
    }
    return socket.readLine().trimmed();
}

QJsonObject HostProcess::state() const {
    return QJsonDocument::fromJson(command("state")).object();
}

bool HostProcess::waitUntilVisible(bool visible, int timeoutMs) const {
    return test::waitUntil(
        [this, visible] {
            // An empty state means no answer. Without that check it would read as hidden and
            // satisfy a wait for false.
            const QJsonObject s = state();
            return !s.isEmpty() && s.value("visible").toBool() == visible;
        },
        timeoutMs);
}
