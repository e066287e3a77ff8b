// The home page of the signed-in demo user: idle, connecting while the engine downloads,
// connected, the connection error dialog and the administrator dialog. The connection states are
// driven through the tunnel service's own event streams, so the real controller and the home
// screen's reactions produce what is shown.
#include "app/zelmo_vpn_app.h"
#include "core/common/detached_task.h"
#include "core/vpn/windows_vpn_service.h"
#include "core/widgets/app_navigator.h"
#include "features/home/home_screen.h"
#include "features/home/vpn_notifier.h"
#include "screen_catalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

HomeScreen *loadedHome(ZelmoVpnApp &root) {
    auto *home = root.findChild<HomeScreen *>();
    if (!home)
        return nullptr;
    QElapsedTimer waited;
    waited.start();
    while ((home->loadingServers() || !home->user() || home->realIp() == QStringLiteral("—")) &&
           waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return home;
}

void emitStatus(HomeScreen *home, VpnStatus status) {
    emit home->vpn().service().statusStream(status);
}

void settleFor(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

static const ScreenSceneRegistrar registrar{{
    {"home-idle", [](ZelmoVpnApp &root) { loadedHome(root); }},
    {"home-connecting",
     [](ZelmoVpnApp &root) {
         HomeScreen *home = loadedHome(root);
         if (!home)
             return;
         emitStatus(home, VpnStatus::connecting);
         emit home->vpn().service().binaryProgressStream(
             SingboxProgress{0.46, QStringLiteral("downloading")});
     }},
    {"home-connected",
     [](ZelmoVpnApp &root) {
         HomeScreen *home = loadedHome(root);
         if (!home)
             return;
         emitStatus(home, VpnStatus::connecting);
         emitStatus(home, VpnStatus::connected);
         QElapsedTimer waited;
         waited.start();
         while (home->tunnelIp() == QStringLiteral("—") && waited.elapsed() < 5000)
             QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
     }},
    {"home-error",
     [](ZelmoVpnApp &root) {
         HomeScreen *home = loadedHome(root);
         if (!home)
             return;
         emitStatus(home, VpnStatus::connecting);
         emitStatus(home, VpnStatus::error);
         settleFor(300);
     }},
    {"home-admin",
     [](ZelmoVpnApp &root) {
         HomeScreen *home = loadedHome(root);
         if (!home)
             return;
         detached::start(home->_toggleConnect());
         settleFor(1500);
     }},
}};
