#include "host/linux/host_tray.h"

namespace {

const QString kTip = QStringLiteral("Zelmo VPN");
const QString kBalloonTitle = QStringLiteral("Zelmo VPN is still running");
const QString kBalloonText =
    QStringLiteral("Your tunnel stays up. Open it again from here, or right-click to quit.");
const QString kOpenText = QStringLiteral("Open Zelmo VPN");
const QString kQuitText = QStringLiteral("Quit");
// The tray host has no signal of its own when it comes back; looking every few seconds is cheap.
constexpr int kAvailabilityCheckMs = 2000;

} // namespace

HostTray::HostTray(const QIcon &icon, QObject *parent)
    : QObject(parent), _open(_menu.addAction(kOpenText)), _quit(nullptr) {
    _menu.addSeparator();
    _quit = _menu.addAction(kQuitText);
    _icon.setIcon(icon);
    _icon.setToolTip(kTip);
    _icon.setContextMenu(&_menu);
    connect(_open, &QAction::triggered, this, &HostTray::openRequested);
    connect(_quit, &QAction::triggered, this, &HostTray::quitRequested);
    connect(&_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit openRequested();
    });
    _availability.setInterval(kAvailabilityCheckMs);
    connect(&_availability, &QTimer::timeout, this, &HostTray::watchAvailability);
}

void HostTray::add() {
    if (_added)
        return;
    _added = true;
    _wasAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    _icon.show();
    _availability.start();
}

void HostTray::remove() {
    if (!_added)
        return;
    _added = false;
    _availability.stop();
    _icon.hide();
}

void HostTray::showBalloonOnce() {
    // Without a tray the icon is not really there, and the one balloon of the run is kept.
    if (!_added || _balloonShown || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    _balloonShown = true;
    _icon.showMessage(kBalloonTitle, kBalloonText, QSystemTrayIcon::NoIcon);
}

void HostTray::showMessage(const QString &title, const QString &body) {
    if (_added)
        _icon.showMessage(title, body, QSystemTrayIcon::NoIcon);
}

void HostTray::watchAvailability() {
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available && !_wasAvailable) {
        // A new tray knows nothing of the icon the old one held.
        _icon.hide();
        _icon.show();
    }
    _wasAvailable = available;
}
