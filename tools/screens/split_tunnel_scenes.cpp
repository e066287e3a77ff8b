#include "app/zelmo_vpn_app.h"
#include "core/common/detached_task.h"
#include "core/storage/preferences.h"
#include "core/system/windows_app_catalog.h"
#include "features/settings/split_tunnel_screen.h"
#include "screen_catalogue.h"
#include "support/stand_in_commands.h"
#include "ui/widgets/app_navigator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// The applications of a typical machine, as the stand-in PowerShell prints them.
const char *runningJson =
    R"([{"Name":"chrome","Path":"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"},)"
    R"({"Name":"Telegram","Path":"C:\\Users\\sam\\AppData\\Roaming\\Telegram Desktop\\Telegram.exe"},)"
    R"({"Name":"Code","Path":"C:\\Program Files\\Microsoft VS Code\\Code.exe"}])";
// The pieces join into one JSON array. In a raw string the double backslashes stay as they are,
// and the JSON parser turns each pair into one.
const char *startMenuJson =
    R"([{"Name":"Firefox","Path":"C:\\Program Files\\Mozilla Firefox\\firefox.exe"},)"
    R"({"Name":"Steam","Path":"C:\\Program Files (x86)\\Steam\\steam.exe"},)"
    R"({"Name":"Spotify","Path":"C:\\Users\\sam\\AppData\\Roaming\\Spotify\\Spotify.exe"},)"
    R"({"Name":"Microsoft Teams","Path":"C:\\Program Files\\Microsoft\\Teams\\ms-teams.exe"},)"
    R"({"Name":"Zoom","Path":"C:\\Program Files\\Zoom\\bin\\Zoom.exe"}])";

// Lives until the process ends, so the rules added for the first picture also serve the later
// ones.
StandInCommands &commands() {
    static StandInCommands instance;
    return instance;
}

// Returns after 8 seconds even if the condition is still false, so callers carry on with whatever
// state there is by then.
void waitFor(const std::function<bool()> &done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void show(ZelmoVpnApp &root, SplitTunnelConfig config, bool connected, bool pendingEdit, bool toApps = false,
          const QString &query = QString()) {
    // show() runs for every picture while commands() is shared, so the rules are added only the
    // first time.
    static bool ready = false;
    if (!ready) {
        ready = true;
        // Both queries run the same program, so the rules tell them apart by a piece of the
        // script: this one answers with the running programs, the next with those of the Start
        // menu.
        commands().add(
            StandInRule::forProgram("powershell").scriptContains("Get-Process").output(runningJson));
        commands().add(
            StandInRule::forProgram("powershell").scriptContains("WScript.Shell").output(startMenuJson));
    }
    bool written = false;
    // Must finish before the page is created, or the page could load the previous picture's
    // configuration. The lambda has no captures because the coroutine may outlive it.
    detached::start([](SplitTunnelConfig c, bool *done) -> QCoro::Task<void> {
        co_await Preferences::setSplitTunnel(c);
        *done = true;
    }(config, &written));
    waitFor([&] { return written; });
    // The callback completes at once, so no real reconnect takes place.
    auto *page = new SplitTunnelScreen(connected, []() -> QCoro::Task<void> { co_return; });
    root.navigator()->push(page);
    // The steps below need the complete page: its height, and with it the scroll range, depends on
    // the applications listed.
    waitFor([&] { return !page->loadingCatalog(); });
    if (pendingEdit) {
        // An edit made while connected brings the reconnect banner.
        page->_add(QStringLiteral("discord"));
        waitFor([&] { return page->pendingReconnect(); });
    }
    if (toApps) {
        // The application list sits at the end of the page.
        QCoreApplication::processEvents();
        // Events were processed just before so that the layout is up to date; otherwise maximum()
        // could still describe a shorter page.
        QScrollBar *bar = page->findChild<QScrollArea *>()->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    // Tests for null, not for empty: the default argument is null and skips the search, while a
    // query of blanks is still typed in.
    if (!query.isNull()) {
        // The applications' title row and search field at the top of the view, with the query typed.
        page->searchField()->setText(query);
        QCoreApplication::processEvents();
        // mapTo gives the field's position within the scrolled content, whatever the current
        // scroll position. A field at y = 900 sets the bar to 840, leaving 60 pixels above it; the
        // bar limits the value to its range.
        auto *area = page->findChild<QScrollArea *>();
        area->verticalScrollBar()->setValue(page->searchField()->mapTo(area->widget(), QPoint(0, 0)).y() -
                                            60);
    }
}

SplitTunnelConfig withAppsAndRules(SplitTunnelMode mode) {
    return SplitTunnelConfig(
        mode,
        {QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe"),
         QStringLiteral("C:\\Program Files\\Mozilla Firefox\\firefox.exe")},
        {QStringLiteral("*.openai.com"), QStringLiteral("github.com"), QStringLiteral("10.0.0.0/8")},
        {QStringLiteral("bank.example.ir"), QStringLiteral("192.168.1.10/32")});
}

const ScreenSceneRegistrar registrar{{
    {QStringLiteral("split-tunnel-bypass"),
     [](ZelmoVpnApp &root) { show(root, withAppsAndRules(SplitTunnelMode::bypassSelected), false, false); }},
    {QStringLiteral("split-tunnel-only"),
     [](ZelmoVpnApp &root) { show(root, withAppsAndRules(SplitTunnelMode::onlySelected), false, false); }},
    {QStringLiteral("split-tunnel-bypass-apps"),
     [](ZelmoVpnApp &root) {
         show(root, withAppsAndRules(SplitTunnelMode::bypassSelected), false, false, true);
     }},
    {QStringLiteral("split-tunnel-only-apps"),
     [](ZelmoVpnApp &root) {
         show(root, withAppsAndRules(SplitTunnelMode::onlySelected), false, false, true);
     }},
    {QStringLiteral("split-tunnel-only-empty"),
     [](ZelmoVpnApp &root) {
         show(root, SplitTunnelConfig(SplitTunnelMode::onlySelected, {}, {}, {}), false, false);
     }},
    // A search with nothing chosen: no "nothing chosen" box, and the field's clear button.
    {QStringLiteral("split-tunnel-search"),
     [](ZelmoVpnApp &root) {
         show(root, SplitTunnelConfig(SplitTunnelMode::onlySelected, {}, {}, {}), false, false, false,
              QStringLiteral("te"));
     }},
    // Blanks are no query: the "nothing chosen" box stays and the field has no clear button.
    {QStringLiteral("split-tunnel-search-blank"),
     [](ZelmoVpnApp &root) {
         show(root, SplitTunnelConfig(SplitTunnelMode::onlySelected, {}, {}, {}), false, false, false,
              QStringLiteral("   "));
     }},
    {QStringLiteral("split-tunnel-reconnect"),
     [](ZelmoVpnApp &root) { show(root, withAppsAndRules(SplitTunnelMode::bypassSelected), true, true); }},
}};

} // namespace
