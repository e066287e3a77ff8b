#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A ZelmoVPN laid out as it ships: the executable with "data/app.so" beside it, in a folder of the
// test's own, with the app library the test chooses.
class HostLayout {
public:
    // app: a library built into the test binaries folder ("host_test_app.so"), or empty for none.
    explicit HostLayout(const QString &app);

    bool valid() const { return _valid; }
    QString executable() const { return _folder.filePath("ZelmoVPN"); }

private:
    QTemporaryDir _folder;
    bool _valid = false;
};

// One running ZelmoVPN with the development control socket, on a display.
class HostProcess {
public:
    HostProcess(const QString &executable, const QProcessEnvironment &environment);
    ~HostProcess();

    bool started() const { return _started; }
    bool isRunning() const { return _process.state() != QProcess::NotRunning; }
    qint64 processId() const { return _process.processId(); }
    // Spins the event loop until it ends; false when it still runs after timeoutMs.
    bool waitForExit(int timeoutMs);
    int exitCode() const { return _process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return _process.exitStatus(); }
    QByteArray standardError();

    // One command on the control socket and its answer line (empty when it cannot be reached).
    QByteArray command(const QByteArray &line) const;
    QJsonObject state() const;
    // Until the state's "visible" is the given one.
    bool waitUntilVisible(bool visible, int timeoutMs = 20000) const;

    static QString controlSocketPath();

private:
    QProcess _process;
    QByteArray _err;
    bool _started = false;
};
