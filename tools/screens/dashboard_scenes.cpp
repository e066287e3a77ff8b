// The dashboard pane and the Tools page with fixture state: idle, connecting, connected, and
// the Tools page while one action runs. The home screen around the pane is another screen.
#include "app/zelmo_vpn_app.h"
#include "features/home/widgets/connection_card.h"
#include "features/home/widgets/dashboard_map_card.h"
#include "features/home/widgets/dashboard_view.h"
#include "features/home/widgets/tools_view.h"
#include "features/home/widgets/world_map_widget.h"
#include "screen_catalogue.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/tools_texts.h"
#include "ui/widgets/app_navigator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <cmath>

namespace {

// The home screen's content area: the status line's height on top, the pane below; with a left
// inset, the width the sidebar leaves.
class ScenePage : public QWidget {
public:
    // The content becomes a child of this page and is deleted with it; its place is set in
    // resizeEvent().
    explicit ScenePage(QWidget *content, int left = 0) : _content(content), _left(left) {
        content->setParent(this);
        // The home screen's root runs left to right in both languages.
        setLayoutDirection(Qt::LeftToRight);
    }

protected:
    // The top 40 pixels stay free for the status line. With a left inset of 212, a page of 1200 by
    // 800 gives the content 988 by 760.
    void resizeEvent(QResizeEvent *) override {
        _content->setGeometry(_left, 40, width() - _left, height() - 40);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter(this).fillRect(rect(), AppPalette::current().windowBackground);
    }

private:
    QWidget *_content;
    int _left;
};

// Handles events for the whole time instead of sleeping, because timers, animations and results
// queued from other threads reach the widgets only through this thread's event loop. There is no
// early exit: the call takes at least ms milliseconds.
void spin(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Chooses between an English and a Persian text by the app's language, for fixture texts that are
// written here in place.
QString pick(const ZelmoVpnApp &root, const char16_t *en, const char16_t *fa) {
    return AppLocalizations::of(&root).pick({en, fa});
}

// busy is the index of the action shown as running: 0 is the speed test, 1 the IP check, and a
// negative value none. It must stay below the list's size, since the subscript is not checked.
// Each action's task ends at once, so pressing one does nothing.
std::vector<QuickAction> actions(const ZelmoVpnApp &root, int busy) {
    const auto idle = []() -> QCoro::Task<void> { co_return; };
    std::vector<QuickAction> list{
        {QStringLiteral("speedometer"), pick(root, u"Speed Test", u"تست سرعت"), idle},
        {QStringLiteral("search-web"), pick(root, u"IP Check", u"بررسی آی\u200cپی"), idle},
        {QStringLiteral("dns-outline"), pick(root, u"DNS Leak Test", u"تست نشت DNS"), idle},
        {QStringLiteral("refresh"), pick(root, u"Refresh IP", u"به\u200cروزرسانی آی\u200cپی"), idle},
        {QStringLiteral("sync"), pick(root, u"Reconnect", u"اتصال دوباره"), idle},
        {QStringLiteral("file-document-outline"), pick(root, u"Export Logs", u"خروجی لاگ\u200cها"), idle},
    };
    if (busy >= 0)
        list[static_cast<size_t>(busy)].busy = true;
    return list;
}

// Mixes the cases a map has to cope with: servers with and without coordinates, two in one
// country, a country code in capitals, and negative latitudes and longitudes as well as positive
// ones.
std::vector<ServerMarker> markers() {
    return {{QStringLiteral("de"), ServerHealth::healthy, 50.11, 8.68},
            {QStringLiteral("nl"), ServerHealth::healthy, 52.37, 4.90},
            {QStringLiteral("gb"), ServerHealth::busy, std::nullopt, std::nullopt},
            {QStringLiteral("fr"), ServerHealth::healthy, 48.86, 2.35},
            {QStringLiteral("fi"), ServerHealth::full, 60.17, 24.94},
            {QStringLiteral("TR"), ServerHealth::busy, std::nullopt, std::nullopt},
            {QStringLiteral("ae"), ServerHealth::healthy, 25.20, 55.27},
            {QStringLiteral("us"), ServerHealth::busy, 40.71, -74.01},
            {QStringLiteral("us"), ServerHealth::healthy, 37.34, -121.89},
            {QStringLiteral("ca"), ServerHealth::full, 43.65, -79.38},
            {QStringLiteral("jp"), ServerHealth::healthy, 35.68, 139.69},
            {QStringLiteral("sg"), ServerHealth::busy, std::nullopt, std::nullopt},
            {QStringLiteral("in"), ServerHealth::healthy, 19.08, 72.88},
            {QStringLiteral("br"), ServerHealth::full, -23.55, -46.63},
            {QStringLiteral("au"), ServerHealth::healthy, -33.87, 151.21},
            {QStringLiteral("za"), ServerHealth::busy, std::nullopt, std::nullopt}};
}

// The limit is inclusive: 140 ms is still the success colour, 141 the warning colour, and no
// measurement is muted. The second parameter is unused, and is there to fit the latencyColour
// callback.
QColor gradeLatency(std::optional<int> ms, const std::optional<QString> &) {
    if (!ms)
        return AppPalette::current().mutedText;
    return *ms <= 140 ? AppPalette::current().success : AppPalette::current().warning;
}

// Two sines of different pace give an uneven curve that is the same at every run. Values stay
// within 1.5 times swing of base and are cut off at 0: the ping's base of 86 and swing of 14 keep
// it between 65 and 107. The seed shifts the phase so that the curves do not move together.
std::vector<double> wave(int count, double base, double swing, double seed) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
        values.push_back(
            std::max(0.0, base + swing * std::sin(i * 0.7 + seed) + swing * 0.5 * std::sin(i * 1.9 + seed)));
    return values;
}

// Builds the same server, profile and markers for every status, so the scenes differ by connection
// state alone. Only a connected model has traffic figures, histories and a running quick action.
DashboardViewModel model(ZelmoVpnApp &root, VpnStatus status) {
    Server server;
    server.id = 7;
    server.name = QStringLiteral("Frankfurt 2");
    server.country = pick(root, u"Germany", u"آلمان");
    server.countryCode = QStringLiteral("DE");
    server.city = QStringLiteral("Frankfurt");
    UserProfile profile;
    profile.email = QStringLiteral("demo@zelmo.example");
    profile.trafficUsedGb = 37.42;
    profile.trafficTotalGb = 100;
    const bool connected = status == VpnStatus::connected;
    // Designated initialisers must follow the order in which the fields are declared, so a new
    // field has to go in at its declared place. The server's coordinates match the first "de"
    // marker.
    DashboardViewModel m{.status = status,
                         .server = server,
                         .profile = profile,
                         .publicIp = QStringLiteral("185.220.101.34"),
                         .stats = connected ? VpnStats{.upload = 312'000, .download = 4'620'000} : VpnStats{},
                         .connectionTime = QStringLiteral("01:24:37"),
                         .userLatitude = 35.69,
                         .userLongitude = 51.39,
                         .serverLatitude = 50.11,
                         .serverLongitude = 8.68,
                         .city = QStringLiteral("Frankfurt"),
                         .markers = markers(),
                         .killSwitch = true,
                         .quickActions = actions(root, connected ? 0 : -1),
                         .latencyColour = gradeLatency};
    // Each history has 30 samples. Downloads swing between 1.8 and 5.4 million and uploads between
    // 95,000 and 425,000, so neither curve is cut off at 0. The current ping equals the base of
    // its history.
    if (connected) {
        m.downloadHistory = wave(30, 3.6e6, 1.2e6, 0.4);
        m.uploadHistory = wave(30, 2.6e5, 1.1e5, 2.1);
        m.pingHistory = wave(30, 86, 14, 1.2);
        m.ping = 86;
        m.jitter = 12;
        m.packetLoss = 0.0;
    }
    return m;
}

// Puts a dashboard in place of the current page and returns only after the event loop has run for
// 1.3 seconds. pulse is set explicitly, so each scene chooses the value the map starts with; left
// is the inset handed to ScenePage.
void showDashboard(ZelmoVpnApp &root, VpnStatus status, double pulse, int left = 0) {
    auto *dashboard = new DashboardView;
    DashboardViewModel m = model(root, status);
    dashboard->mapCard()->map()->setPulse(pulse);
    // The card is filled from the same model as the dashboard, so both show one state. This must
    // come before the model is moved into setModel(), after which its fields can no longer be
    // relied on. The card's two callbacks do nothing.
    dashboard->setConnectionCard(new ConnectionCard(
        ConnectionCardInput{.status = status,
                            .server = m.server,
                            .publicIp = m.publicIp,
                            .city = m.city,
                            .progress = m.engineProgress},
        [] {}, [] {}));
    dashboard->setModel(std::move(m));
    root.navigator()->replace(new ScenePage(dashboard, left));
    // The outline loads on a worker and the camera glides for 900 ms: let both finish.
    spin(1300);
}

// The entries hold functions, so no widget is made while this constant is initialised; that has to
// wait until a scene is called with a running app.
const ScreenSceneRegistrar dashboardScenes{{
    {QStringLiteral("dashboard-idle"),
     [](ZelmoVpnApp &root) { showDashboard(root, VpnStatus::disconnected, 0.3); }},
    {QStringLiteral("dashboard-connecting"),
     [](ZelmoVpnApp &root) { showDashboard(root, VpnStatus::connecting, 0.55); }},
    {QStringLiteral("dashboard-connected"),
     [](ZelmoVpnApp &root) { showDashboard(root, VpnStatus::connected, 0.2); }, true},
    // The width the pane has beside the 212-pixel sidebar.
    {QStringLiteral("dashboard-beside-sidebar"),
     [](ZelmoVpnApp &root) { showDashboard(root, VpnStatus::connected, 0.6, 212); }},
    {QStringLiteral("tools-busy"),
     [](ZelmoVpnApp &root) {
         auto *tools = new ToolsView;
         const AppLocalizations &texts = AppLocalizations::of(&root);
         // Index 1 marks the IP check as running, the other actions staying idle. The content is
         // set before the page is shown, and this scene does not run the event loop itself.
         tools->setContent(texts.pick(kToolsTitle), texts.pick(kToolsSubtitle), actions(root, 1));
         root.navigator()->replace(new ScenePage(tools));
     }},
}};

} // namespace
