/*
 * Lets a script drive the tray and the window through a local socket, one command line and one
 * answer line at a time. The constructor wires the server up, and nothing can connect until
 * listenFromEnvironment has opened the socket. Actions are queued and acknowledged first, while
 * questions are answered on the spot in compact JSON, which has no line breaks and so fits the
 * one-line protocol.
 */
#include "host/linux/host_control.h"

#ifndef ZELMO_PRODUCTION

#include "host/linux/host_tray.h"
#include "host/linux/host_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

HostControl::HostControl(HostWindow *window, HostTray *tray, QObject *parent)
    : QObject(parent), _window(window), _tray(tray) {
    // This has to be set before listen, which applies it when it creates the socket: access is
    // limited to the user who runs the host.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        // Several connections may be waiting behind one signal, so the loop takes them until none
        // is left.
        while (QLocalSocket *socket = _server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // One readyRead can bring several commands or part of one; an unfinished line
                // stays buffered until its end arrives.
                while (socket->canReadLine()) {
                    const QByteArray command = socket->readLine().trimmed();
                    socket->write(answer(command) + '\n');
                    // Pushes the answer out now, before a queued action such as "trayQuit" gets
                    // its turn.
                    socket->flush();
                }
            });
        }
    });
}

bool HostControl::listenFromEnvironment() {
    const QString path = qEnvironmentVariable("ZELMO_HOST_CONTROL_SOCKET");
    if (path.isEmpty())
        return false;
    // A socket file left by a run that crashed would make listen fail because the address is in
    // use.
    QLocalServer::removeServer(path);
    return _server.listen(path);
}

QByteArray HostControl::answer(const QByteArray &command) {
    // Actions run in the next turn, after the answer has gone: "trayQuit" ends the process.
    const auto later = [this](auto action) {
        // A zero timer fires once control is back in the event loop, and not at all if this object
        // is gone by then. "ok" therefore means that the action is queued, not that it is done.
        QTimer::singleShot(0, this, action);
        return QByteArrayLiteral("ok");
    };
    if (command == "trayClick")
        return later([this] { emit _tray->icon().activated(QSystemTrayIcon::Trigger); });
    if (command == "trayDoubleClick")
        return later([this] { emit _tray->icon().activated(QSystemTrayIcon::DoubleClick); });
    if (command == "trayOpen")
        return later([this] { _tray->openAction()->trigger(); });
    if (command == "trayQuit")
        return later([this] { _tray->quitAction()->trigger(); });
    if (command == "close")
        return later([this] { _window->close(); });
    if (command == "state")
        return state();
    // The prefix is seven characters long, so "widget save" leaves "save". The command arrives
    // trimmed, so "widget" without a name lacks the space and gets "unknown command".
    if (command.startsWith("widget "))
        return widget(QString::fromUtf8(command.mid(7)));
    return QByteArrayLiteral("unknown command");
}

QByteArray HostControl::state() const {
    QJsonArray menu;
    for (const QAction *action : _tray->menu().actions())
        menu.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // geometry leaves out the frame that a window manager adds, so position and size are those of
    // the content.
    const QRect geometry = _window->geometry();
    const QJsonObject state{
        {QStringLiteral("title"), _window->windowTitle()},
        {QStringLiteral("visible"), _window->isVisible()},
        {QStringLiteral("active"), _window->isActiveWindow()},
        {QStringLiteral("frameless"), bool(_window->windowFlags() & Qt::FramelessWindowHint)},
        {QStringLiteral("x"), geometry.x()},
        {QStringLiteral("y"), geometry.y()},
        {QStringLiteral("width"), geometry.width()},
        {QStringLiteral("height"), geometry.height()},
        {QStringLiteral("trayAvailable"), QSystemTrayIcon::isSystemTrayAvailable()},
        {QStringLiteral("trayAdded"), _tray->added()},
        {QStringLiteral("trayToolTip"), _tray->icon().toolTip()},
        {QStringLiteral("trayMenu"), menu},
        {QStringLiteral("balloonShown"), _tray->balloonShown()},
    };
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

QByteArray HostControl::widget(const QString &name) const {
    // The search covers all levels below the window, and object names need not be unique.
    const QList<QWidget *> named = _window->findChildren<QWidget *>(name);
    QWidget *found = nullptr;
    for (QWidget *candidate : named) {
        if (candidate->isVisible()) {
            found = candidate;
            break;
        }
    }
    // With no visible match the first hidden one is reported, so a script can tell a hidden widget
    // from a missing one.
    if (!found && !named.isEmpty())
        found = named.first();
    if (!found)
        return QJsonDocument(QJsonObject{{QStringLiteral("found"), false}}).toJson(QJsonDocument::Compact);
    // Positions are relative to the parent widget, so the corner is mapped to the screen. With x
    // 100 and width 40, a script clicks the middle at 120.
    const QRect screen(found->mapToGlobal(QPoint(0, 0)), found->size());
    const QJsonObject answer{
        {QStringLiteral("found"), true},
        {QStringLiteral("visible"), found->isVisible()},
        {QStringLiteral("x"), screen.x()},
        {QStringLiteral("y"), screen.y()},
        {QStringLiteral("width"), screen.width()},
        {QStringLiteral("height"), screen.height()},
        {QStringLiteral("name"), found->accessibleName()},
        {QStringLiteral("description"), found->accessibleDescription()},
    };
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

#endif
