#pragma once

#ifndef ZELMO_PRODUCTION

#include <QLocalServer>
#include <QObject>

class HostTray;
class HostWindow;

// Development builds only: a local socket (its path in ZELMO_HOST_CONTROL_SOCKET) through which
// the host's tests use the tray and the window as a person would, since a tray host under a
// virtual display cannot be clicked reliably. One command per line, one answer line each:
//   "trayClick" "trayDoubleClick"  the icon clicked once or twice with the left button
//   "trayOpen" "trayQuit"          the menu's items chosen
//   "close"                        the window manager's close
//   "state"                        a JSON object: window geometry, title, visibility, flags, tray
//   "widget NAME"                  a JSON object on the window's widget of that object name (a
//                                  shown one first): "found", "visible", its screen rectangle
//                                  ("x", "y", "width", "height"), accessible "name" and
//                                  "description"; a script finds what to click, and what it says
// A production build has none of this.
class HostControl : public QObject {
    Q_OBJECT

public:
    HostControl(HostWindow *window, HostTray *tray, QObject *parent = nullptr);

    // Listens when the variable names a path; false when it does not or listening failed.
    bool listenFromEnvironment();

private:
    QByteArray answer(const QByteArray &command);
    QByteArray state() const;
    QByteArray widget(const QString &name) const;

    HostWindow *_window;
    HostTray *_tray;
    QLocalServer _server;
};

#endif
