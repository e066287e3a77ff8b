#pragma once

#include <QProcess>
#include <QString>

#include <memory>

// A virtual X display (Xvfb) with a tray host (trayer) for the host's tests; both end with the
// object.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();

    // False (with the reason) when Xvfb or the tray host did not come up.
    bool ready() const { return _ready; }
    const QString &problem() const { return _problem; }
    // ":<n>".
    const QString &name() const { return _name; }
    // The X server's process, for a benchmark that counts its CPU.
    qint64 serverProcessId() const { return _server->processId(); }

    // Runs an X client program to its end on this display; its standard output.
    QByteArray run(const QString &program, const QStringList &arguments) const;

    // The tray host stops, or starts again.
    void stopTray();
    bool startTray();

private:
    std::unique_ptr<QProcess> _server;
    std::unique_ptr<QProcess> _tray;
    QString _name;
    QString _problem;
    bool _ready = false;
};
