#include "virtual_display.h"

#include "support/wait_until.h"

#include <QProcessEnvironment>

VirtualDisplay::VirtualDisplay() : _server(std::make_unique<QProcess>()) {
    // Xvfb picks a free display number itself and writes it to standard output once it accepts
    // connections.
    _server->start("Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    if (!_server->waitForStarted(5000)) {
        _problem = "Xvfb does not start";
        return;
    }
    QByteArray out;
    while (!out.contains('\n') && _server->waitForReadyRead(10000))
        out += _server->readAllStandardOutput();
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        _problem = "Xvfb gave no display number";
        return;
    }
    _name = QStringLiteral(":%1").arg(number);
    // In full parallel runs the tray host has, rarely, not come up in time (the cause is not
    // known); it gets one more start before the display counts as broken.
    if (!startTray() && !startTray()) {
        _problem = QStringLiteral("the tray host does not come up on %1 (%2): %3")
                       .arg(_name,
                            _tray->state() == QProcess::NotRunning
                                ? QStringLiteral("it ended with %1").arg(_tray->exitCode())
                                : QStringLiteral("still running"),
                            QString::fromLocal8Bit(_tray->readAllStandardError()));
        return;
    }
    _ready = true;
}

VirtualDisplay::~VirtualDisplay() {
    stopTray();
    if (_server->state() != QProcess::NotRunning) {
        _server->terminate();
        if (!_server->waitForFinished(5000)) {
            _server->kill();
            _server->waitForFinished();
        }
    }
}

QByteArray VirtualDisplay::run(const QString &program, const QStringList &arguments) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", _name);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return process.readAllStandardOutput();
}

void VirtualDisplay::stopTray() {
    if (!_tray)
        return;
    _tray->kill();
    _tray->waitForFinished();
    _tray.reset();
}

bool VirtualDisplay::startTray() {
    stopTray();
    _tray = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", _name);
    _tray->setProcessEnvironment(environment);
    _tray->start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                            "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"});
    if (!_tray->waitForStarted(5000))
        return false;
    // The tray host owns the system tray selection once its panel window exists.
    return test::waitUntil(
        [this] {
            return run("xwininfo", {"-root", "-tree"}).contains("\"panel\"");
        },
        10000);
}
