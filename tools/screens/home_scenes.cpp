// The home page of the signed-in demo user: idle, connecting while the engine downloads,
// connected, the connection error dialog and the administrator dialog, every main view of the
// sidebar and the IP check's dialog. The connection states are
// driven through the tunnel service's own event streams, so the real controller and the home
// screen's reactions produce what is shown.
#include "app/zelmo_vpn_app.h"
#include "core/common/detached_task.h"
#include "core/vpn/windows_vpn_service.h"
#include "features/app_pages.h"
#include "features/home/home_quick_actions.h"
#include "features/home/home_screen.h"
#include "features/home/vpn_notifier.h"
#include "local_service/ip_echo_routes.h"
#include "local_service/local_service.h"
#include "screen_catalogue.h"
#include "ui/theme_scope.h"
#include "ui/widgets/app_navigator.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// A fresh home page that finds its flags and the IP-echo service on the local service.
HomeScreen *loadedHome(ZelmoVpnApp &root) {
    LocalService &service = screenService();
    qputenv("ZELMO_FLAG_IMAGES_URL", service.url(QStringLiteral("/flags")).toString().toUtf8());
    qputenv("ZELMO_IP_ECHO_URL", service.url(kIpEchoPath).toString().toUtf8());
    // The user's place on the map and the quality probe's answers.
    const QByteArray base = service.baseUrl().toString().toUtf8();
    for (const char *name :
         {"ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL", "ZELMO_GEO_GEOJS_URL", "ZELMO_HTTP_204_URL"})
        qputenv(name, base);
    QWidget *page = createHomePage(ThemeScope::localeOf(&root));
    root.navigator()->replace(page);
    auto *home = qobject_cast<HomeScreen *>(page);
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

void settleFor(int ms);

// The home page on one of the sidebar's main views.
void showDestination(ZelmoVpnApp &root, NavDestination destination) {
    if (HomeScreen *home = loadedHome(root)) {
        home->_onNavigate(destination);
        settleFor(600);
    }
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
         // A few seconds of traffic for the speeds and their sparklines.
         for (int i = 0; i < 12; ++i)
             emit home->vpn().service().statsStream(
                 VpnStats{.upload = 40'000 + 9'000 * (i % 4), .download = 900'000 + 160'000 * ((i * 7) % 5)});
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
    {"home-tools", [](ZelmoVpnApp &root) { showDestination(root, NavDestination::tools); }},
    {"home-split-tunnel", [](ZelmoVpnApp &root) { showDestination(root, NavDestination::splitTunnel); }},
    {"home-notifications", [](ZelmoVpnApp &root) { showDestination(root, NavDestination::notifications); }},
    {"home-account", [](ZelmoVpnApp &root) { showDestination(root, NavDestination::account); }},
    {"home-ip-check",
     [](ZelmoVpnApp &root) {
         HomeScreen *home = loadedHome(root);
         if (!home)
             return;
         const std::vector<QuickAction> actions = home->quickActions()._quickActions();
         detached::start(actions[1].onTap());
         settleFor(1500);
     }},
}};
