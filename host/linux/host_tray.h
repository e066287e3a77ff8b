#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

// The notification-area icon: tip "Zelmo VPN", the menu "Open Zelmo VPN" / separator / "Quit",
// a left click or double click opens the window, and the balloon that tells, once per run, that
// closing the window left the program running. When the tray goes away and comes back (its host
// restarted), the icon is added again.
class HostTray : public QObject {
    Q_OBJECT

public:
    explicit HostTray(const QIcon &icon, QObject *parent = nullptr);

    void add();
    void remove();
    // Only while the icon is added, and only the first time in this run.
    void showBalloonOnce();
    // A desktop notification through the icon (nothing when there is no tray).
    void showMessage(const QString &title, const QString &body);

    bool added() const { return _added; }
    bool balloonShown() const { return _balloonShown; }
    QSystemTrayIcon &icon() { return _icon; }
    QAction *openAction() const { return _open; }
    QAction *quitAction() const { return _quit; }
    const QMenu &menu() const { return _menu; }

signals:
    void openRequested();
    void quitRequested();

private:
    void watchAvailability();

    QSystemTrayIcon _icon;
    QMenu _menu;
    QAction *_open;
    QAction *_quit;
    QTimer _availability;
    bool _added = false;
    bool _wasAvailable = false;
    bool _balloonShown = false;
};
