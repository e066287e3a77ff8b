#include "home_screen_fixture.h"

#include "core/storage/app_paths.h"
#include "core/storage/preferences.h"
#include "core/system/browser_opener.h"
#include "features/home/server_ping_controller.h"
#include "features/home/widgets/dashboard_map_card.h"
#include "features/home/widgets/dashboard_view.h"
#include "features/home/widgets/desktop_status_bar.h"
#include "features/home/widgets/locations_view.h"
#include "features/home/widgets/pulse_steps.h"
#include "features/home/widgets/server_list_item.h"
#include "features/home/widgets/tool_tile.h"
#include "features/home/widgets/tools_view.h"
#include "features/home/widgets/world_map_widget.h"
#include "features/settings/split_tunnel_screen.h"
#include "local_service/speed_test_download.h"
#include "support/scheduler_delay.h"
#include "ui/app_colors.h"
#include "ui/theme_scope.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/slide_over_layer.h"
#include "ui/widgets/spinner_patch.h"
#include "ui/widgets/virtual_list.h"
#include "ui/widgets/window_caption_controls.h"
#include "ui/widgets/window_drag_area.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScrollBar>

#include <algorithm>
#include <iterator>
#include <set>

namespace {

class HomeLayoutTest : public HomeScreenTest {
protected:
    // The opener a test installs captures that test's local variables by reference, so it is
    // removed before anything else is torn down.
    void TearDown() override {
        BrowserOpener::install(nullptr);
        HomeScreenTest::TearDown();
    }

    // Empty when no message is shown, so a test can wait for the first one with isEmpty().
    QString message() const {
        SnackBar *bar = root->messages()->current();
        return bar ? bar->text() : QString();
    }
    // Opens the Tools page and taps the tile of one action (in the order of the page).
    void tapTool(size_t index) {
        home->_onNavigate(NavDestination::tools);
        ToolsView *tools = home->toolsView();
        // A failed ASSERT leaves only this helper, not the test that called it. The checks keep a
        // missing page or tile from being dereferenced.
        ASSERT_NE(tools, nullptr);
        ASSERT_GT(tools->tiles().size(), index);
        tap(tools->tiles()[index]);
    }
    bool idle() const { return !home->runningAction().has_value(); }
    // The dashboard's map, loaded and showing the user's place.
    WorldMapWidget *loadedMap() {
        // This helper returns a value, which rules out the ASSERT macros. It records failures with
        // EXPECT instead, and callers check HasFailure() before they use the map.
        DashboardView *view = home->dashboard();
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        WorldMapWidget *map = view->mapCard()->map();
        EXPECT_TRUE(
            test::waitUntil([&] { return map->loaded() && map->inputs().userLatitude.has_value(); }, 10000));
        return map;
    }
};

// The values index ToolsView::tiles(), so their order must stay that of the tiles on the page.
enum Tool { speed, ipCheck, dnsLeak, refreshIp, reconnect, exportLogs };

} // namespace

TEST_F(HomeLayoutTest, NavigationOpensOneOverlayAtATimeAndChangesTheMainView) {
    startApp();
    EXPECT_NE(home->dashboard(), nullptr) << "every home screen starts on the dashboard";
    struct Step {
        NavDestination go;
        bool settings;
        bool locations;
        NavDestination destination;
    };
    // Each step starts from the state the one before it left, so the order matters. Locations
    // toggles its panel, while settings chosen twice stays open. Neither changes the destination:
    // locations opened over the tools page still reports tools. Going to a page closes whichever
    // panel is open.
    const Step steps[] = {
        {NavDestination::locations, false, true, NavDestination::dashboard},
        {NavDestination::locations, false, false, NavDestination::dashboard},
        {NavDestination::locations, false, true, NavDestination::dashboard},
        {NavDestination::settings, true, false, NavDestination::dashboard},
        {NavDestination::settings, true, false, NavDestination::dashboard},
        {NavDestination::tools, false, false, NavDestination::tools},
        {NavDestination::locations, false, true, NavDestination::tools},
        {NavDestination::notifications, false, false, NavDestination::notifications},
        {NavDestination::account, false, false, NavDestination::account},
        {NavDestination::dashboard, false, false, NavDestination::dashboard},
    };
    int index = 0;
    for (const Step &step : steps) {
        home->_onNavigate(step.go);
        QCoreApplication::processEvents();
        EXPECT_EQ(home->settingsOpen(), step.settings) << index;
        EXPECT_EQ(home->locationsOpen(), step.locations) << index;
        EXPECT_EQ(home->destination(), step.destination) << index;
        if (step.locations) {
            EXPECT_NE(home->locationsView(), nullptr) << index;
        }
        // An open panel takes the highlight from the page beneath it.
        const NavDestination highlighted = step.settings    ? NavDestination::settings
                                           : step.locations ? NavDestination::locations
                                                            : step.destination;
        EXPECT_EQ(home->sidebar()->input().selected, highlighted) << index;
        ++index;
    }
    EXPECT_NE(home->dashboard(), nullptr);
    EXPECT_NE(home->connectionCard(), nullptr) << "the dashboard carries the connection card";
    // The steps have left the dashboard and come back, so this also shows that the card sits in
    // the dashboard after a return.
    EXPECT_EQ(home->connectionCard()->parentWidget(), home->dashboard());
}

TEST_F(HomeLayoutTest, NoPageOrPanelShowsAScrollBar) {
    startApp();
    for (const NavDestination destination :
         {NavDestination::tools, NavDestination::splitTunnel, NavDestination::notifications,
          NavDestination::account, NavDestination::dashboard, NavDestination::locations,
          NavDestination::settings}) {
        home->_onNavigate(destination);
        test::runFor(50);
        const QList<QAbstractScrollArea *> areas = root->findChildren<QAbstractScrollArea *>();
        // Without this check a page with no scroll area would pass the loop below unexamined. Only
        // the dashboard may have none.
        EXPECT_FALSE(areas.isEmpty() && destination != NavDestination::dashboard)
            << static_cast<int>(destination);
        for (QAbstractScrollArea *area : areas) {
            const std::string where =
                (QString::number(static_cast<int>(destination)) + QLatin1Char(' ') + area->objectName() +
                 QLatin1Char(' ') + area->metaObject()->className())
                    .toStdString();
            // The policy is checked as well as the visibility: a bar shown on demand would be
            // hidden while the content happens to fit, and appear with longer content.
            EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << where;
            EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << where;
            EXPECT_FALSE(area->verticalScrollBar()->isVisible()) << where;
        }
    }
}

TEST_F(HomeLayoutTest, LeavingTheSplitTunnelPageReloadsItsSettingsAndOtherMovesDoNot) {
    startApp();
    // Writes straight to the preferences, past the home screen, so the new value can reach
    // home->splitTunnel() only if the screen reads the settings again.
    const auto store = [](SplitTunnelMode mode, QStringList apps) {
        test::waitFor(Preferences::setSplitTunnel(SplitTunnelConfig(mode, std::move(apps), {}, {})));
    };
    // Between other pages the stored settings are not read again.
    home->_onNavigate(NavDestination::tools);
    store(SplitTunnelMode::bypassSelected, {QStringLiteral("game.exe")});
    home->_onNavigate(NavDestination::notifications);
    home->_onNavigate(NavDestination::dashboard);
    // Gives an unwanted reload time to arrive. Checked at once, the empty list would prove little.
    test::runFor(300);
    EXPECT_TRUE(home->splitTunnel().apps().isEmpty());

    // Opening only an overlay from the editor counts as leaving it.
    home->_onNavigate(NavDestination::splitTunnel);
    store(SplitTunnelMode::bypassSelected, {QStringLiteral("chat.exe")});
    home->_onNavigate(NavDestination::settings);
    ASSERT_TRUE(test::waitUntil([&] { return home->splitTunnel().apps() == QStringList{"chat.exe"}; }, 3000));
    // The settings panel lies over the editor, so the destination is still the split tunnel page
    // although its settings were read again.
    EXPECT_EQ(home->destination(), NavDestination::splitTunnel);
}

TEST_F(HomeLayoutTest, EditsShownOnTheSplitTunnelPageReachTheHomeScreenWhenItIsLeftAtOnce) {
    startApp();
    home->_onNavigate(NavDestination::splitTunnel);
    auto *page = qobject_cast<SplitTunnelScreen *>(home->content());
    ASSERT_NE(page, nullptr);
    // The edits wait until the page has loaded its catalogue of programs.
    ASSERT_TRUE(test::waitUntil([&] { return !page->loadingCatalog(); }, 10000));
    // Two quick edits, and the page is left before the second has had its turn.
    page->_add(QStringLiteral("game"));
    page->_setMode(SplitTunnelMode::onlySelected);
    home->_onNavigate(NavDestination::dashboard);
    // The bare name "game" is stored as "game.exe", and the mode of the second edit must be there
    // as well.
    const SplitTunnelConfig shown(SplitTunnelMode::onlySelected, {QStringLiteral("game.exe")}, {}, {});
    ASSERT_TRUE(test::waitUntil([&] { return home->splitTunnel() == shown; }, 5000));
    // An older state arriving late, such as a reload that read the file between the two edits,
    // would show up in this pause.
    test::runFor(300);
    EXPECT_EQ(home->splitTunnel(), shown);
    EXPECT_EQ(test::waitFor(Preferences::getSplitTunnel()), shown);
}

TEST_F(HomeLayoutTest, TheStatusBarShowsTheStateInItsColourAndMovesTheWindow) {
    startApp();
    DesktopStatusBar *bar = home->statusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), DesktopStatusBar::kHeight);
    EXPECT_TRUE(bar->dragArea()->isVisible());
    EXPECT_GT(bar->dragArea()->width(), 0);
    // QRect::right() is the last column inside the rectangle (left + width - 1). The drag area has
    // to end before the caption buttons, or it would overlap them.
    EXPECT_LE(bar->dragArea()->geometry().right(), bar->width() - WindowCaptionControls::kWidth);
    const AppPalette &palette = AppPalette::current();
    const struct {
        VpnStatus status;
        const char *label;
        QColor colour;
    } cases[] = {{VpnStatus::connecting, "Connecting...", palette.warning},
                 {VpnStatus::connected, "Connected", palette.success},
                 {VpnStatus::error, "Not connected", accentRed()},
                 {VpnStatus::disconnected, "Not connected", palette.mutedText}};
    for (const auto &c : cases) {
        // Emits the service's own signal, so each state is shown without an engine being started.
        emit home->vpn().service().statusStream(c.status);
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->label(), c.label);
        EXPECT_EQ(bar->colour(), c.colour) << c.label;
    }
    // Dismiss the error dialog that the error state brought.
    if (AlertCard *card = dialog())
        tap(card->buttonWithText(QStringLiteral("OK")));
}

TEST_F(HomeLayoutTest, TheStatusLineTakesANewModeOrAccentAtOnce) {
    startApp();
    DesktopStatusBar *bar = home->statusBar();
    ThemeController *theme = ThemeScope::of(home);
    ASSERT_NE(theme, nullptr);
    // The dot in the middle of the line is drawn in the status colour.
    const auto dotColour = [&] { return bar->grab().toImage().pixelColor(22, bar->height() / 2); };
    ASSERT_EQ(home->vpn().status(), VpnStatus::disconnected);
    const QColor darkIdle = AppPalette::forMode(true).mutedText;
    EXPECT_EQ(bar->colour(), darkIdle);

    // Nothing else rebuilds the home screen while it stays disconnected: the line must follow the
    // mode by itself.
    test::waitFor(theme->setMode(AppThemeMode::light));
    const QColor lightIdle = AppPalette::forMode(false).mutedText;
    EXPECT_EQ(bar->colour(), lightIdle);
    // grab() renders the bar, so this checks the colour really painted and not just the one the
    // bar reports.
    EXPECT_EQ(dotColour(), lightIdle);

    // The error state is drawn in the accent colour, so it is the state in which a change of
    // accent can be seen.
    emit home->vpn().service().statusStream(VpnStatus::error);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->colour(), accentColor(AppAccent::ruby, false));
    test::waitFor(theme->setAccent(AppAccent::ocean));
    EXPECT_EQ(bar->colour(), accentColor(AppAccent::ocean, false));
    EXPECT_EQ(dotColour(), accentColor(AppAccent::ocean, false));
    if (AlertCard *card = dialog())
        tap(card->buttonWithText(QStringLiteral("OK")));
    // Puts back the accent and the mode the test began with.
    test::waitFor(theme->setAccent(AppAccent::ruby));
    test::waitFor(theme->setMode(AppThemeMode::dark));
}

TEST_F(HomeLayoutTest, WithoutTheAppsWindowChromeTheStatusBarIsEmpty) {
    // Set ahead of startApp(), so the home screen is built without the chrome.
    setWindowChromeActive(false);
    startApp();
    EXPECT_EQ(home->statusBar()->height(), 0);
    EXPECT_FALSE(home->statusBar()->dragArea()->isVisible());
    EXPECT_EQ(home->content()->parentWidget()->geometry().top(), 0) << "the main view takes the whole height";
}

TEST_F(HomeLayoutTest, TheDashboardGetsTheHomeScreensStateAndMarkers) {
    startApp();
    DashboardView *view = home->dashboard();
    ASSERT_NE(view, nullptr);
    const DashboardViewModel &model = view->model();
    EXPECT_EQ(model.server->id, home->selectedServer()->id);
    EXPECT_EQ(model.status, VpnStatus::disconnected);
    EXPECT_EQ(model.quickActions.size(), 6u);
    // The markers are worked out afresh here and compared with those handed to the dashboard. The
    // next check keeps two empty lists from passing as equal.
    EXPECT_EQ(model.markers, home->_markers());
    EXPECT_FALSE(model.markers.empty());
}

// The pulse moves the map on its own: its steps hand the dashboard no model.
TEST_F(HomeLayoutTest, ThePulseMovesTheMapWithoutRebuildingTheDashboard) {
    startApp();
    WorldMapWidget *map = loadedMap();
    ASSERT_FALSE(HasFailure());
    DashboardView *view = home->dashboard();
    ASSERT_TRUE(home->mapPulse().running());
    EXPECT_EQ(home->mapPulse().frameMs(), PulseSteps::periodMs(PulseSteps::Motion::rings))
        << "only the user's dot pulses";
    // The start's loads settle (geolocations, flags, the sweep).
    ASSERT_TRUE(test::waitUntil([&] { return !home->pingController().checking(); }, 30000));
    test::runFor(1000);
    // Taken only after the start's loads have settled, as each of them may hand the dashboard a
    // model of its own.
    const int models = view->modelsSetForTesting();
    for (int i = 0; i < 10; ++i) {
        // Each round waits for one visible change of the pulse. A model for each step would add
        // about ten to the count, well over the two allowed below.
        const double before = map->pulse();
        ASSERT_TRUE(test::waitUntil([&] { return map->pulse() != before; }, 1000));
    }
    // Something else may change meanwhile (a reload, a geolocation), not each step.
    EXPECT_LE(view->modelsSetForTesting() - models, 2) << "ten steps of the pulse";
}

namespace {

// Which of the window's paint passes reached each of two widgets.
class PaintPasses : public QObject {
public:
    // The filter sits on the application, because the update requests that mark a pass go to
    // another object than the two watched widgets.
    PaintPasses(QWidget *first, QWidget *second) : _first(first), _second(second) {
        qApp->installEventFilter(this);
    }
    ~PaintPasses() override { qApp->removeEventFilter(this); }

    std::set<int> first;
    std::set<int> second;

protected:
    // An update request opens a pass and the paints that follow carry its number, so two widgets
    // painted by the same request share it. If the map is painted in passes 1 and 3 and the
    // spinner in 1 and 2, the sets become {1, 3} and {1, 2}.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::UpdateRequest)
            ++_pass;
        else if (event->type() == QEvent::Paint && watched == _first)
            first.insert(_pass);
        else if (event->type() == QEvent::Paint && watched == _second)
            second.insert(_pass);
        // Only watches: returning true would swallow the event and stop the painting.
        return false;
    }

private:
    QWidget *_first;
    QWidget *_second;
    int _pass = 0;
};

} // namespace

// While connecting, the dashes march along the arc as the connect button's spinner turns: each of
// their steps is painted and shown with a turn, not in a paint pass of its own between two.
TEST_F(HomeLayoutTest, WhileConnectingTheDashesStepInTheSpinnersPaints) {
    startApp();
    WorldMapWidget *map = loadedMap();
    ASSERT_FALSE(HasFailure());
    DashboardView *view = home->dashboard();
    emit home->vpn().service().statusStream(VpnStatus::connecting);
    // A moving camera repaints the map too, and those paints would be taken for steps of the
    // dashes.
    ASSERT_TRUE(test::waitUntil(
        [&] { return view->model().status == VpnStatus::connecting && !map->cameraMoving(); }, 10000));
    ASSERT_EQ(home->mapPulse().frameMs(), PulseSteps::periodMs(PulseSteps::Motion::dashes));

    auto *spinner = home->connectionCard()->connectButton()->findChild<SpinnerPatch *>();
    ASSERT_NE(spinner, nullptr);
    PaintPasses passes(map, spinner);
    test::runFor(1500);
    // Guards the check below, which would hold trivially if the map were hardly painted.
    EXPECT_GE(passes.first.size(), 10u) << "the dashes march";
    std::vector<int> alone;
    // Leaves the passes that painted the map but not the spinner. set_difference needs sorted
    // input, which std::set provides. With {1, 3} and {1, 2} it leaves {3}.
    std::set_difference(passes.first.begin(), passes.first.end(), passes.second.begin(), passes.second.end(),
                        std::back_inserter(alone));
    EXPECT_TRUE(alone.empty()) << alone.size() << " of the map's " << passes.first.size()
                               << " paints came without a turn of the spinner";
}

// The card falls back to the geolocation's city whenever the server's own is unusable, as the
// dashboard does, whichever country the geolocation names: a server whose country is not known
// ("xx") takes any.
TEST_F(HomeLayoutTest, TheCardFallsBackToTheGeolocationsCityWhateverCountryItNames) {
    using Service = GeolocationServices::Service;
    // The server is changed before the app starts, so its first load already brings the unusable
    // city and the unknown country.
    local.backend().servers()[0]["city"] = "#12";
    local.backend().servers()[0]["countryCode"] = "xx";
    // No links: no sweep places the servers meanwhile, only the test does.
    subscription.setLinks({});
    startApp();
    ASSERT_TRUE(home->selectedServer().has_value());
    const Server server = *home->selectedServer();
    ASSERT_EQ(server.countryCode, "xx");
    int host = 10;
    for (const char *code : {"AT", ""}) {
        SCOPED_TRACE(code);
        // The two rounds give "Leipzig AT" and, trimmed, "Leipzig". As the names differ, the
        // second round cannot pass on what the first left behind.
        const QString city = QStringLiteral("Leipzig %1").arg(QString::fromLatin1(code)).trimmed();
        for (const Service service : GeolocationServices::services)
            local.geolocation().setPlace(service, city, QString::fromLatin1(code));
        VlessConfig placed = endpoint();
        placed.address = QStringLiteral("203.0.113.%1").arg(host++);
        test::waitFor(home->pingController()._resolveGeos({{server, placed}}));
        ASSERT_EQ(home->pingController().geos().count(server.id), 1u);
        ASSERT_TRUE(test::waitUntil([&] { return home->dashboard()->model().city == city; }, 5000));
        EXPECT_EQ(home->connectionCard()->input().city, city);
    }
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // The filter sits on the target alone, so paints of other widgets do not reach the counter. Qt
    // drops the filter when the counter is destroyed, which lets the tests use one for each phase.
    explicit PaintCounter(QWidget *target) : _target(target) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _target && event->type() == QEvent::Paint)
            ++count;
        return false;
    }

private:
    QWidget *_target;
};

} // namespace

TEST_F(HomeLayoutTest, ThePulseHoldsStillUnderAnOpenPanelAndMovesAgainOnceItCloses) {
    startApp();
    ASSERT_TRUE(test::waitUntil([&] { return !home->pingController().checking(); }, 30000));
    WorldMapWidget *map = loadedMap();
    ASSERT_FALSE(HasFailure());
    // The start's loads settle (geolocations, flags).
    test::runFor(1000);
    {
        // Shows first that the pulse does repaint the map. Otherwise a count of zero under a panel
        // would prove nothing.
        PaintCounter uncovered(map);
        ASSERT_TRUE(test::waitUntil([&] { return uncovered.count >= 5; }, 3000))
            << "the pulse repaints the map";
    }
    for (const NavDestination panel : {NavDestination::locations, NavDestination::settings}) {
        home->_onNavigate(panel);
        // Until the panel has slid in and what it covers has been painted beneath it: its last
        // step may come late on a loaded machine, and would then be counted as a pulse frame.
        const auto inPlace = [&] {
            for (const SlideOverLayer *layer : root->findChildren<SlideOverLayer *>())
                if (layer->isOpen() && layer->offset() == 0)
                    return true;
            return false;
        };
        ASSERT_TRUE(test::waitUntil([&] { return inPlace() && !map->cameraMoving(); }, 10000)) << int(panel);
        // Delivers repaints still queued from the slide before counting starts, so they are not
        // taken for steps of the pulse.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
        PaintCounter covered(map);
        const double pulse = home->pulse();
        test::runFor(1000);
        // Both are needed: the map must not be painted, and the pulse itself must stand still
        // rather than run on unseen.
        EXPECT_EQ(covered.count, 0) << int(panel);
        EXPECT_EQ(home->pulse(), pulse) << int(panel);

        home->_closeOverlay();
        // A fresh counter, so the five paints all come after the panel was told to close.
        PaintCounter after(map);
        EXPECT_TRUE(test::waitUntil([&] { return after.count >= 5; }, 3000)) << int(panel);
        EXPECT_NE(home->pulse(), pulse) << int(panel);
    }
}

TEST_F(HomeLayoutTest, SpeedTestMeasuresTheServiceDownloadAndOtherActionsWaitTheirTurn) {
    // Slow enough that a second tap lands while it runs.
    local.speedTestDownload() = SpeedTestDownload::trickle(2 * 1024 * 1024, 64 * 1024, 20);
    startApp();
    tapTool(speed);
    // Checked right after the tap, without waiting: the action has to be marked as running at once
    // for the next tap to be turned away.
    ASSERT_EQ(home->runningAction(), std::optional<QString>("speed"));
    EXPECT_TRUE(home->toolsView()->tiles()[speed]->action().busy);
    // A second action while the speed test runs does nothing and is not marked busy.
    tap(home->toolsView()->tiles()[ipCheck]);
    EXPECT_EQ(home->runningAction(), std::optional<QString>("speed"));
    EXPECT_FALSE(home->toolsView()->tiles()[ipCheck]->action().busy);

    AlertCard *card = nullptr;
    // The predicate also stores the dialog it finds, so card is set once the wait succeeds.
    ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 20000));
    EXPECT_EQ(card->title(), "Speed test");
    // The speed depends on the machine, so only the form is checked, for example "12.3 Mbps down,
    // measured over 1.2s".
    static const QRegularExpression form(QStringLiteral("^\\d+\\.\\d Mbps down, measured over \\d+\\.\\ds$"));
    EXPECT_TRUE(form.match(card->contentText()).hasMatch()) << card->contentText().toStdString();
    tap(card->buttonWithText(QStringLiteral("OK")));
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }, 3000));
    EXPECT_FALSE(home->toolsView()->tiles()[speed]->action().busy);
}

TEST_F(HomeLayoutTest, AFailedSpeedTestSaysSo) {
    // The download answers with status 500, so the test ends in the failure text and not in a
    // measurement.
    local.speedTestDownload() = SpeedTestDownload::withStatus(500);
    startApp();
    tapTool(speed);
    AlertCard *card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 20000));
    EXPECT_EQ(card->contentText(), "Speed test could not complete. Check your connection and try again.");
}

TEST_F(HomeLayoutTest, IpCheckWithoutTheTunnelShowsTheDirectAddress) {
    startApp();
    tapTool(ipCheck);
    AlertCard *card = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 10000));
    EXPECT_EQ(card->title(), "IP check");
    // U+2068 and U+2069 isolate the address from the direction of the text around it, so it keeps
    // its order in right-to-left text.
    EXPECT_EQ(card->contentText(), QStringLiteral("Public IP: \u2068") + home->realIp() +
                                       QStringLiteral("\u2069") + "\nTunnel: traffic is going out directly");
    // "—" stands for an address not known. Without this check a failed look-up would satisfy the
    // comparison above, as both sides would show the dash.
    EXPECT_NE(home->realIp(), "—");
}

TEST_F(HomeLayoutTest, RefreshIpAndTheDnsLeakPageReportWhatReallyHappened) {
    setEnv("ZELMO_DNS_LEAK_TEST_URL", local.url(QStringLiteral("/dns-leak")).toString().toUtf8());
    QStringList opened;
    bool browserStarts = false;
    // Stands in for the browser: it records each address and answers with the current value of
    // browserStarts. The flag is captured by reference, so the test can turn failure into success
    // later without installing a new opener.
    BrowserOpener::install([&](QString url) -> QCoro::Task<bool> {
        opened.append(url);
        co_return browserStarts;
    });
    startApp();

    tapTool(refreshIp);
    ASSERT_TRUE(test::waitUntil([&] { return idle() && !message().isEmpty(); }, 10000));
    EXPECT_EQ(message(), "Public IP refreshed");
    EXPECT_EQ(root->messages()->current()->kind(), AppSnackBarKind::info);

    // From here the echo service answers 503, so the next refresh has to report a failure.
    local.addRoute("GET", kIpEchoPath,
                   [](const LocalRequest &) { return LocalResponse::json(503, Json::object()); });
    tapTool(refreshIp);
    // The message of the first refresh may still be showing, so waiting for a message that is
    // merely not empty could stop too early. The start of the new text tells them apart.
    ASSERT_TRUE(test::waitUntil([&] { return idle() && message().startsWith("Couldn't"); }, 10000))
        << message().toStdString();
    EXPECT_EQ(message(), "Couldn't refresh your public IP. Check your connection and try again.");
    EXPECT_EQ(root->messages()->current()->kind(), AppSnackBarKind::error);

    tapTool(dnsLeak);
    ASSERT_TRUE(test::waitUntil([&] { return idle() && message().startsWith("Couldn't open"); }, 5000))
        << message().toStdString();
    // The address is handed to the opener even though the browser then fails to start.
    EXPECT_EQ(opened, QStringList{local.url(QStringLiteral("/dns-leak")).toString()});
    browserStarts = true;
    tapTool(dnsLeak);
    ASSERT_TRUE(test::waitUntil([&] { return idle() && message().startsWith("Opened"); }, 5000))
        << message().toStdString();
    EXPECT_EQ(message(), "Opened the DNS leak test in your browser");
}

TEST_F(HomeLayoutTest, AnIpServiceThatNeverAnswersEndsRefreshIpAtItsLimit) {
    startApp();
    // The service accepts the request and never answers.
    local.injectFault(kIpEchoPath, Fault::delay(10 * 60 * 1000), 0);
    tapTool(refreshIp);
    // The refresh has to be under way here, or the wait for idle() would succeed at once without
    // any limit being reached.
    EXPECT_FALSE(idle());
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }, 20000)) << "the actions are free again";
    EXPECT_EQ(message(), "Couldn't refresh your public IP. Check your connection and try again.");
}

namespace {

// The tunnel-IP sources after the first: the IPv4 service answers an address, the plain one is
// never reached in these tests.
class TunnelIpTest : public HomeLayoutTest {
protected:
    void SetUp() override {
        HomeLayoutTest::SetUp();
        setEnv("ZELMO_IP_ECHO_IPV4_URL", local.url(kIpv4Path).toString().toUtf8());
        setEnv("ZELMO_IP_ECHO_IPV4_PLAIN_URL",
               local.url(QStringLiteral("/ip-echo-plain")).toString().toUtf8());
        local.addRoute("GET", kIpv4Path, [this](const LocalRequest &) {
            // Notes when the second source is asked, on the same clock a test restarts at its
            // connect. The difference shows how long the first source was waited for.
            ipv4AskedAtMs = clock.elapsed();
            return LocalResponse::json(200, Json{{"ip", "10.1.2.3"}});
        });
        // QElapsedTimer gives no defined value before it is started, and the route above reads it.
        clock.start();
    }
    // The tunnel's status as the service reports it; the engines are not needed here.
    void report(std::initializer_list<VpnStatus> statuses) {
        for (VpnStatus status : statuses)
            emit home->vpn().service().statusStream(status);
        // Reads the last element of the list, so the list must not be empty. Only this final
        // status is awaited, and earlier ones may pass unseen.
        const VpnStatus last = *(statuses.end() - 1);
        ASSERT_TRUE(test::waitUntil([&] { return home->vpn().status() == last; }, 3000));
    }
    // The look-up may ask with or without a closing slash, and both forms count as one service.
    int echoRequests() const {
        return local.requestCount(kIpEchoPath) + local.requestCount(kIpEchoPath + QLatin1Char('/'));
    }
    // The start also looks up the real address at the same service. A busy machine may deliver
    // that request after the test has cleared the log, where it would count as the tunnel's.
    void startAppAndItsLookUp() {
        startApp();
        ASSERT_TRUE(test::waitUntil([&] { return echoRequests() >= 1; }, 30000))
            << "the start's look-up of the real address";
    }
    const QString kIpv4Path = QStringLiteral("/ip-echo-v4");
    QElapsedTimer clock;
    // -1 means not asked yet, which also fails the check for the lower limit.
    qint64 ipv4AskedAtMs = -1;
};

} // namespace

TEST_F(TunnelIpTest, AStalledLookupEndsAtItsLimitAndRetriesDoNotPileUp) {
    // An ASSERT that fails inside the helper leaves only the helper. This macro makes the test
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(startAppAndItsLookUp());
    local.injectFault(kIpEchoPath, Fault::delay(10 * 60 * 1000), 0);
    // Forgets the start's own look-up, so the counts below belong to the tunnel's look-up alone.
    local.clearRequests();
    // Created before the connect, so it covers the whole span measured by the clock.
    const SchedulerDelay waited;
    clock.restart();
    report({VpnStatus::connecting, VpnStatus::connected});
    // The retries at 4 s and 8 s find the first lookup still under way and start no other.
    test::runFor(9000);
    EXPECT_EQ(echoRequests(), 1);
    EXPECT_EQ(home->tunnelIp(), "—");
    // At its limit the lookup moves on to the next source: not before it, and the address shows
    // within a few seconds more, beyond what the machine kept this process waiting for a
    // processor (the next source's client and its handshake with the service, which shares this
    // thread, take many turns of the event loop).
    ASSERT_TRUE(test::waitUntil([&] { return home->tunnelIp() == "10.1.2.3"; }, 60000));
    const qint64 shownAtMs = clock.elapsed();
    // Measured from the connect: the first source must be given its full 10 s before the second is
    // asked.
    EXPECT_GE(ipv4AskedAtMs, 10000);
    // 10 s for the limit and 5 s for the second source, plus the time this process spent waiting
    // for a processor. With 2 s of such waiting the address may show after 17 s.
    EXPECT_LE(shownAtMs, 15000 + waited.sinceStart().count());
    EXPECT_EQ(local.requestCount(kIpv4Path), 1);
    EXPECT_EQ(echoRequests(), 1);
    report({VpnStatus::disconnected});
}

TEST_F(TunnelIpTest, ALookupThatEndsAfterTheDisconnectChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(startAppAndItsLookUp());
    // Combines both effects: the 503 comes only after 1.5 s, when the tunnel is already down.
    Fault lateFailure = Fault::withStatus(503);
    lateFailure.delayMs = 1500;
    const struct {
        const char *what;
        Fault fault;
    } cases[] = {{"a late address", Fault::delay(1500)}, {"a late failure", lateFailure}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        local.clearRequests();
        // The fault covers one request, the one this case's look-up makes, so each case gets its
        // own.
        local.injectFault(kIpEchoPath, c.fault, 1);
        report({VpnStatus::connecting, VpnStatus::connected});
        // Follows the connect directly, well inside the 1.5 s for which the answer is held back.
        report({VpnStatus::disconnected});
        // The lookup's request reaches the service in its own time, which a busy machine can
        // stretch past any fixed pause: one that came later would take the next case's fault.
        ASSERT_TRUE(test::waitUntil([&] { return echoRequests() == 1; }, 30000));
        // Its answer comes 1.5 s after it; a lookup that went on would show it within a second.
        test::runFor(2500);
        EXPECT_EQ(echoRequests(), 1);
        EXPECT_EQ(home->tunnelIp(), "—") << "nothing to show on the next connection";
        // A failure normally leads on to the next source. After the disconnect it must not, and
        // neither may a late address be kept.
        EXPECT_EQ(local.requestCount(kIpv4Path), 0) << "the lookup ended with its tunnel";
    }
}

TEST_F(HomeLayoutTest, ReconnectNeedsATunnelAndExportLogsRevealsTheWrittenFile) {
    startApp();
    tapTool(reconnect);
    ASSERT_TRUE(test::waitUntil([&] { return idle() && !message().isEmpty(); }, 5000));
    EXPECT_EQ(message(), "Connect first, then you can reconnect");

    commands.add(StandInRule::forProgram("explorer"));
    // A daily log to export, whatever the app has written so far.
    const QDir logs(test::waitFor(AppPaths::logsDir()));
    QFile daily(logs.filePath(QStringLiteral("app-2026-12-15.log")));
    ASSERT_TRUE(daily.open(QIODevice::Append));
    daily.write("[2026-12-15T10:00:00.000] INFO  a line to export\n");
    // Closing writes out what is still buffered, so the export finds the line in the file.
    daily.close();
    tapTool(exportLogs);
    ASSERT_TRUE(test::waitUntil([&] { return idle() && message().startsWith("Logs saved to "); }, 10000))
        << message().toStdString();
    // The message is the only place the test learns the file's name from: what follows the prefix
    // is the path.
    const QString path = message().mid(QStringLiteral("Logs saved to ").size());
    EXPECT_TRUE(QFileInfo(path).isFile()) << path.toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return !commands.calls(QStringLiteral("explorer")).isEmpty(); }, 5000));
    // "/select," and the path go as two separate arguments, the path with the platform's own
    // separators.
    EXPECT_EQ(commands.calls(QStringLiteral("explorer")).first().args,
              (QStringList{QStringLiteral("/select,"), QDir::toNativeSeparators(path)}));
}

TEST_F(HomeLayoutTest, TheDrawerListsTheServersAndAStarOutlivesARestart) {
    startApp();
    tap(home->sidebar()->rows()[1]);
    ASSERT_TRUE(test::waitUntil([&] { return home->locationsView() != nullptr; }, 3000));
    LocationsView *drawer = home->locationsView();
    // The drawer can open before its rows are filled in, and the first row is read next.
    ASSERT_TRUE(test::waitUntil([&] { return drawer->rowCount() == home->servers().size(); }, 3000));
    // Taken from the drawer's own first row and not from home->servers(), as it is this row's star
    // that gets tapped.
    const qint64 id = drawer->rowInput(0).server.id;
    // The star is reached by position: its rectangle is worked out from that of row 0, and the tap
    // goes to the list's viewport.
    tap(drawer->list()->viewport(), ServerListItem::starRect(drawer->list()->itemRect(0)).center());
    EXPECT_TRUE(home->favourites().contains(id));
    // The star shows at once but is stored asynchronously. Closing the app before it is stored
    // would make the restart below fail.
    ASSERT_TRUE(test::waitUntil(
        [&] { return test::waitFor(Preferences::getFavoriteServerIds()).contains(id); }, 3000));

    // The first window is destroyed before the second is built, so the favourite can come back
    // only from the stored settings.
    root.reset();
    startApp();
    ASSERT_TRUE(test::waitUntil([&] { return home->favourites().contains(id); }, 3000));
}

TEST_F(HomeLayoutTest, TheDrawersActionsMeasureLatenciesAndUpdateTheServices) {
    startApp();
    home->_onNavigate(NavDestination::locations);
    LocationsView *drawer = home->locationsView();
    ASSERT_NE(drawer, nullptr);
    // The sweep at the start has to be over before the time is noted. Otherwise its end, and not
    // the tap, could change the time.
    ASSERT_TRUE(test::waitUntil([&] { return !home->pingController().checking(); }, 30000));
    const std::optional<DateTime> before = home->pingController().lastPingCheckAt();
    tap(drawer->pingButton());
    ASSERT_TRUE(test::waitUntil([&] { return home->pingController().lastPingCheckAt() != before; }, 30000));
    const qint64 first = home->servers().first().id;
    // The entry must exist before at() is used, which throws for a missing key. An entry without a
    // value is possible too, hence the second check.
    ASSERT_TRUE(drawer->input().latencies().count(first));
    EXPECT_TRUE(drawer->input().latencies().at(first).has_value()) << "the test's VLESS server answers";

    // The button may turn taps away while other work is going on, and a tap made then would be
    // lost.
    ASSERT_TRUE(test::waitUntil([&] { return drawer->updateButton()->acceptsTaps(); }, 30000));
    tap(drawer->updateButton());
    ASSERT_TRUE(test::waitUntil([&] { return !message().isEmpty(); }, 20000));
    EXPECT_EQ(message(), "Services updated");
}

TEST_F(HomeLayoutTest, AnEditWhileConnectedReachesTheTunnelThroughTheReconnect) {
    startApp();
    tap(home->connectionCard()->connectButton());
    ASSERT_TRUE(test::waitUntil([&] { return home->vpn().status() == VpnStatus::connected; }, 20000))
        << home->vpn().errorMessage().value_or(QString()).toStdString();
    home->_onNavigate(NavDestination::splitTunnel);
    auto *page = qobject_cast<SplitTunnelScreen *>(home->content());
    ASSERT_NE(page, nullptr);
    // A full path is given, but the tunnel's rules are expected to name only "game.exe".
    page->_add(QStringLiteral("C:\\Games\\game.exe"));
    ASSERT_TRUE(test::waitUntil([&] { return page->reconnectButton() != nullptr; }, 5000));

    QList<VpnStatus> seen;
    // Records each change of status, because the disconnected state in the middle of a reconnect
    // can be too short for a polling wait to catch. Repeats are dropped, as the signal may also be
    // sent for other changes.
    QObject::connect(&home->vpn(), &VpnNotifier::changed, page, [&] {
        if (seen.isEmpty() || seen.last() != home->vpn().status())
            seen.append(home->vpn().status());
    });
    tap(page->reconnectButton());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Being connected is not enough, as that was already so before the tap. Having seen a
            // disconnect shows that the tunnel was set up anew.
            return seen.contains(VpnStatus::disconnected) && home->vpn().status() == VpnStatus::connected;
        },
        30000));
    const QString path = QDir(WindowsVpnService::_tempDir()).filePath(QStringLiteral("tunnel_config.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    EXPECT_TRUE(file.readAll().contains("\"game.exe\"")) << "the tunnel's rules name the chosen program";
    // Takes the tunnel down and waits for the notice of it, so that neither is still pending when
    // the fixture is torn down.
    test::waitFor(home->vpn().disconnect());
    ASSERT_TRUE(
        test::waitUntil([&] { return notificationTitles().contains("Zelmo VPN disconnected"); }, 5000));
}
