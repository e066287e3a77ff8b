#include "app/zelmo_vpn_app.h"
#include "bridge/file_selector_channel.h"
#include "bridge/plugin_channels.h"
#include "core/common/detached_task.h"
#include "core/common/json.h"
#include "core/storage/preferences.h"
#include "core/system/windows_app_catalog.h"
#include "features/settings/split_tunnel_screen.h"
#include "features/settings/split_tunnel_widgets.h"
#include "local_service/local_service.h"
#include "support/app/fake_host.h"
#include "support/app/shown_app.h"
#include "support/qstring_printer.h"
#include "support/stand_in_commands.h"
#include "support/undeletable_entries.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/overlay_host.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Shared by the running program and the Start-menu shortcut, because entries are matched by path:
// "chrome" and "Google Chrome" count as one program only while both carry this same text.
const QString chromePath = QStringLiteral("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe");

// What the stand-in PowerShell prints: one running program and two Start-menu shortcuts, one of
// which is the running program again.
QString listing(const QList<std::pair<QString, QString>> &items) {
    // Starts as an array so that an empty list still prints [] and not null.
    Json array = Json::array();
    for (const auto &[name, path] : items)
        array.push_back(Json{{"Name", json::toStd(name)}, {"Path", json::toStd(path)}});
    return json::compact(array);
}

// Gives each test a fresh app, empty preferences and an empty catalogue cache. The preferences
// folder and the cache outlive a single app object, so both are reset by hand.
class SplitTunnelEditor : public ::testing::Test {
protected:
    // The order matters: old state is removed and the environment is filled in before the app is
    // created, so that it starts with this test's settings and service address. The service is
    // started before its address is asked for.
    void SetUp() override {
        QDir(prefsFolder()).removeRecursively();
        // The cache is static, so without this a page could list the programs set up by an earlier
        // test and never run this test's commands.
        WindowsAppCatalog::resetCacheForTesting();
        service.start();
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        root = test::showLoadedApp();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        // The app goes first, while the messenger's handler and the service it may still use are
        // in place.
        root.reset();
        // The browse test's handler holds references to that test's local variables, which are
        // already gone here, so it must not stay registered.
        appTestMessenger().setMethodCallHandler(bridge::kFileSelectorChannel, nullptr);
        qunsetenv("ZELMO_TEST_CA_FILE");
        WindowsAppCatalog::resetCacheForTesting();
    }

    static QString prefsFolder() { return qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN"); }

    // Registers one answer for each of the two catalogue scripts, told apart by a piece of their
    // text. Reading the catalogue therefore costs two PowerShell calls, a number the refresh test
    // relies on. An empty string stands for a script that prints nothing.
    void catalogue(const QString &running, const QString &startMenu) {
        commands.add(StandInRule::forProgram("powershell").scriptContains("Get-Process").output(running));
        commands.add(StandInRule::forProgram("powershell").scriptContains("WScript.Shell").output(startMenu));
    }

    // Pushes a new page and returns once its catalogue has loaded, so callers can look at the rows
    // straight away. Tests that need the page before its settings arrive must build it themselves.
    SplitTunnelScreen *open(bool connected = false) {
        page = new SplitTunnelScreen(connected, [this]() -> QCoro::Task<void> {
            // Counted before the possible throw, so a failed attempt is included: after one
            // success and one failure the count is 2.
            ++reconnects;
            if (failReconnect)
                throw std::runtime_error("engine did not start");
            co_return;
        });
        root->navigator()->push(page);
        // EXPECT and not ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(test::waitUntil([&] { return !page->loadingCatalog(); }, 10000));
        return page;
    }

    // Reads the file afresh on every call. A file that can't be opened counts as empty settings,
    // which lets a test poll before the first write has created it.
    Json prefs() const {
        QFile file(prefsFolder() + QStringLiteral("/prefs.json"));
        if (!file.open(QIODevice::ReadOnly))
            return Json::object();
        return Json::parse(file.readAll().toStdString());
    }
    // Waits until no write is under way. A timeout is recorded as a failure but leaves only this
    // helper, so the calling test goes on to its next line.
    void settle() {
        ASSERT_TRUE(test::waitUntil([&] { return !page->saving(); }, 5000));
    }
    // Searches the rows now shown, by exact name, and gives null when there is none. Tests look a
    // row up again after an edit instead of keeping the pointer.
    AppRow *row(const QString &name) const {
        for (AppRow *r : page->appRows())
            if (r->entry().name == name)
                return r;
        return nullptr;
    }
    void tap(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // Types a rule and presses the add button of the chosen list: true means the hosts forced
    // through the VPN, false those that bypass it. The field empties for a refused rule as well,
    // so the first wait works for both outcomes, and the error has to be checked separately.
    void submitHost(bool force, const QString &text) {
        page->hostField(force)->setText(text);
        tap(page->hostAddButton(force));
        ASSERT_TRUE(test::waitUntil([&] { return page->hostField(force)->text().isEmpty(); }, 5000));
        // An empty field only shows that the entry was handled; its write may still be running.
        settle();
    }

    FakeHost host;
    LocalService service;
    StandInCommands commands;
    test::WindowChromeOn chrome;
    std::unique_ptr<ZelmoVpnApp> root;
    // A plain pointer, not an owner. A test that pops the page deletes it too and sets this to
    // null.
    SplitTunnelScreen *page = nullptr;
    int reconnects = 0;
    bool failReconnect = false;
};

TEST_F(SplitTunnelEditor, TheCatalogueListsRunningProgramsFirstWithTheirBadge) {
    // Chrome is in both answers under different names. The running entry wins and keeps its name
    // and badge, while "Google Chrome" is dropped for its equal path. The other two come out
    // sorted by name, Atom before Firefox, although the script prints Firefox first.
    catalogue(listing({{"chrome", chromePath}}), listing({{"Firefox", "C:\\Firefox\\firefox.exe"},
                                                          {"Google Chrome", chromePath},
                                                          {"Atom", "C:\\Atom\\atom.exe"}}));
    open();
    QStringList names;
    QList<bool> badges;
    for (AppRow *r : page->appRows()) {
        names.append(r->entry().name);
        badges.append(r->showsRunningBadge());
    }
    EXPECT_EQ(names, (QStringList{"chrome", "Atom", "Firefox"}));
    EXPECT_EQ(badges, (QList<bool>{true, false, false}));
}

TEST_F(SplitTunnelEditor, AChosenAppAndHostRulesAreWrittenAtOnce) {
    catalogue(listing({{"chrome", chromePath}}), QString());
    open();
    tap(row("chrome"));
    settle();
    submitHost(true, QStringLiteral("Example.com."));
    submitHost(false, QStringLiteral("1.2.3.4"));
    const Json stored = prefs();
    EXPECT_EQ(stored["excludedApps"], Json::array({json::toStd(chromePath)}));
    EXPECT_EQ(stored["forceVpnHosts"], Json::array({"example.com"}));
    EXPECT_EQ(stored["bypassHosts"], Json::array({"1.2.3.4/32"}));
    ASSERT_EQ(page->selectedEntries().size(), 1);
    EXPECT_TRUE(row("chrome")->selected());
    EXPECT_FALSE(page->reconnectButton()) << "nothing to reconnect while disconnected";
}

TEST_F(SplitTunnelEditor, AnEditWhileConnectedOffersTheReconnect) {
    catalogue(QString(), QString());
    open(true);
    // Calls the page's own add step directly, since this test is about the banner and not about
    // how an app gets picked.
    page->_add(QStringLiteral("notepad"));
    ASSERT_TRUE(test::waitUntil([&] { return page->reconnectButton() != nullptr; }, 5000));
    tap(page->reconnectButton());
    ASSERT_TRUE(test::waitUntil([&] { return !page->pendingReconnect(); }, 5000));
    EXPECT_EQ(reconnects, 1);
    EXPECT_FALSE(page->reconnectButton());

    // A failed reconnect keeps the banner; a disconnect hides it and a connect brings it back.
    failReconnect = true;
    // The successful reconnect cleared the pending state, so a new edit is needed before the
    // banner can appear again.
    page->_add(QStringLiteral("calc"));
    ASSERT_TRUE(test::waitUntil([&] { return page->reconnectButton() != nullptr; }, 5000));
    tap(page->reconnectButton());
    // Both conditions are needed. The count rises at the start of the attempt, before the page has
    // dealt with the exception, so waiting for the count alone could check the banner too early.
    ASSERT_TRUE(test::waitUntil([&] { return reconnects == 2 && !page->reconnecting(); }, 5000));
    EXPECT_TRUE(page->pendingReconnect());
    ASSERT_TRUE(page->reconnectButton());
    // The button must be usable again after the failure, or the user could not retry.
    EXPECT_TRUE(page->reconnectButton()->isEnabled());
    // Disconnecting only hides the button. The pending change is remembered, so connecting again
    // shows it without another edit.
    page->setConnected(false);
    EXPECT_FALSE(page->reconnectButton());
    page->setConnected(true);
    EXPECT_TRUE(page->reconnectButton());
}

TEST_F(SplitTunnelEditor, AFailedWriteGoesBackToWhatWasLastWritten) {
    catalogue(QString(), QString());
    open();
    page->_add(QStringLiteral("notepad"));
    // This write has to finish before the folder is locked, because it sets the state the page
    // must later return to: notepad.exe alone.
    settle();
    QDir().mkpath(prefsFolder());
    // Keeps the folder locked until the test ends, so both of the following writes run into it.
    UndeletableEntries locked(prefsFolder());
    if (!locked.isEffective())
        GTEST_SKIP() << "this file system lets the folder change anyway";
    // Two edits in a row: both are shown at once, both writes fail, and the page comes back to
    // the configuration the file holds, not to the one the second edit started from.
    // Each edit is shown at once, unless its write failed already: the locked folder can refuse it
    // on another thread before the page awaits it.
    page->_add(QStringLiteral("calc"));
    if (!page->error()) {
        EXPECT_EQ(page->config().apps(), (QStringList{"notepad.exe", "calc.exe"}));
    }
    page->_setMode(SplitTunnelMode::onlySelected);
    if (!page->error()) {
        EXPECT_EQ(page->config().mode(), SplitTunnelMode::onlySelected);
    }
    settle();
    // Both edits are gone. Had the page gone back only to the state before the second edit,
    // calc.exe would still be in the list. The mode is the default one, as no other was ever
    // written.
    EXPECT_EQ(page->config(), SplitTunnelConfig(SplitTunnelMode::bypassSelected, {"notepad.exe"}, {}, {}));
    EXPECT_EQ(page->error(), std::optional<QString>("Could not save split tunnel settings."));
    EXPECT_TRUE(page->shownTexts().contains("Could not save split tunnel settings."));
}

TEST_F(SplitTunnelEditor, EveryShownEditIsWrittenWhenThePageClosesBeforeItsTurn) {
    catalogue(QString(), QString());
    open();
    // Two quick edits, then the page goes while the first is still being written.
    page->_add(QStringLiteral("notepad"));
    page->_setMode(SplitTunnelMode::onlySelected);
    // Makes sure the page really closes during a write; with nothing under way the rest would
    // prove nothing.
    ASSERT_TRUE(page->saving());
    // Popping takes the page off the navigator but leaves the object alive, so it is deleted
    // explicitly to end its life while the writes are still waiting.
    root->navigator()->pop();
    delete page;
    page = nullptr;
    const Json expected{{"excludedApps", Json::array({"notepad.exe"})}, {"splitTunnelMode", "onlySelected"}};
    // Either key may be absent while the writes are on their way, so value() with a null default
    // is used: a missing key then just compares unequal and the wait goes on.
    const auto written = [&] {
        const Json stored = prefs();
        return stored.value("excludedApps", Json()) == expected["excludedApps"] &&
               stored.value("splitTunnelMode", Json()) == expected["splitTunnelMode"];
    };
    EXPECT_TRUE(test::waitUntil(written, 5000)) << prefs().dump();
    // Reads the settings through the app's own code too, which shows that the file also loads back
    // as the same configuration.
    const SplitTunnelConfig read = test::waitFor(Preferences::getSplitTunnel());
    EXPECT_EQ(read, SplitTunnelConfig(SplitTunnelMode::onlySelected, {"notepad.exe"}, {}, {}));
}

// An edit made while the stored settings are still being read is neither lost when they arrive
// nor written over them: it applies to them, is shown so, and the next edit keeps both.
TEST_F(SplitTunnelEditor, AnEditBeforeTheStoredSettingsArriveAppliesToThem) {
    catalogue(QString(), QString());
    // Both host lists and the app list are filled, so an edit that replaced the stored settings
    // instead of adding to them would visibly lose something.
    const SplitTunnelConfig stored(SplitTunnelMode::bypassSelected, {"calc.exe"}, {"example.com"},
                                   {"10.0.0.0/8"});
    const struct {
        const char *edit;
        std::function<void(SplitTunnelScreen *)> apply;
        SplitTunnelConfig shown;
    } cases[] = {
        {"an app", [](SplitTunnelScreen *p) { p->_add(QStringLiteral("notepad")); },
         SplitTunnelConfig(SplitTunnelMode::bypassSelected, {"calc.exe", "notepad.exe"}, {"example.com"},
                           {"10.0.0.0/8"})},
        {"the mode", [](SplitTunnelScreen *p) { p->_setMode(SplitTunnelMode::onlySelected); },
         SplitTunnelConfig(SplitTunnelMode::onlySelected, {"calc.exe"}, {"example.com"}, {"10.0.0.0/8"})},
        {"an app already stored, a rule of the other list",
         [](SplitTunnelScreen *p) {
             p->_add(QStringLiteral("CALC"));
             detached::start(p->_addHost(false, QStringLiteral("Example.com")));
             detached::start(p->_addHost(true, QStringLiteral("192.168.1.1")));
         },
         SplitTunnelConfig(SplitTunnelMode::bypassSelected, {"calc.exe"}, {"example.com", "192.168.1.1/32"},
                           {"10.0.0.0/8"})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit);
        // A write still on its way as the page opens (the home screen's, say): the page's read
        // of the settings waits its turn behind it.
        detached::start(Preferences::setSplitTunnel(stored));
        // Built here and not with open(), which waits for the catalogue and would give the
        // settings time to arrive before the edit.
        page = new SplitTunnelScreen(false, []() -> QCoro::Task<void> { co_return; });
        root->navigator()->push(page);
        // The case is only meaningful if the edit comes before the settings, so the test stops
        // here when they have already loaded.
        ASSERT_FALSE(page->settingsLoaded());
        c.apply(page);
        EXPECT_FALSE(page->saving()) << "nothing is written over settings not read yet";
        ASSERT_TRUE(
            test::waitUntil([&] { return page->settingsLoaded() && !page->loadingCatalog(); }, 10000));
        settle();
        EXPECT_EQ(page->config(), c.shown);
        EXPECT_EQ(test::waitFor(Preferences::getSplitTunnel()), c.shown);

        page->_add(QStringLiteral("mspaint"));
        settle();
        // Only the app list changes, so the comparison also checks that the mode and both host
        // lists survive the later edit.
        const SplitTunnelConfig next =
            c.shown.copyWith({.apps = QStringList(c.shown.apps()) << "mspaint.exe"});
        EXPECT_EQ(page->config(), next);
        EXPECT_EQ(test::waitFor(Preferences::getSplitTunnel()), next);
        // Each case needs a page that has not read anything yet, so this one is removed before the
        // next set of stored settings is written.
        root->navigator()->pop();
        delete page;
        page = nullptr;
    }
}

TEST_F(SplitTunnelEditor, HostRulesAreNormalisedAndStandOnOneListOnly) {
    catalogue(QString(), QString());
    open();
    // One entry to submit, then both complete lists and the error expected after it. The cases run
    // in order on a single page, so each row's lists include what earlier rows added.
    struct Case {
        bool force;
        QString text;
        QStringList force_after;
        QStringList bypass_after;
        std::optional<QString> error;
    };
    const QString other = QStringLiteral("That address is already on the other list. Remove it there first.");
    const QString invalid =
        QStringLiteral("Enter a valid domain, IP, or CIDR (e.g. example.com or 1.2.3.4).");
    const std::vector<Case> cases{
        {true, "Example.com.", {"example.com"}, {}, std::nullopt},
        {true, "https://example.com/login", {"example.com"}, {}, std::nullopt},
        {false, "example.com", {"example.com"}, {}, other},
        {false, "1.2.3.4", {"example.com"}, {"1.2.3.4/32"}, std::nullopt},
        {true, "1.2.3.4/32", {"example.com"}, {"1.2.3.4/32"}, other},
        {false, "*.example.com", {"example.com"}, {"1.2.3.4/32", "*.example.com"}, std::nullopt},
        {true, "not a host", {"example.com"}, {"1.2.3.4/32", "*.example.com"}, invalid},
    };
    for (const Case &c : cases) {
        submitHost(c.force, c.text);
        EXPECT_EQ(page->config().forceVpnHosts(), c.force_after) << c.text.toStdString();
        EXPECT_EQ(page->config().bypassHosts(), c.bypass_after) << c.text.toStdString();
        EXPECT_EQ(page->error(), c.error) << c.text.toStdString();
    }
    const Json stored = prefs();
    EXPECT_EQ(stored["bypassHosts"], Json::array({"1.2.3.4/32", "*.example.com"}));
    // Deleting a chip removes the rule and writes it.
    QList<HostChip *> chips = page->chips(false);
    ASSERT_EQ(chips.size(), 2);
    QTest::mouseClick(chips[0], Qt::LeftButton, {}, chips[0]->crossRect().center());
    settle();
    EXPECT_EQ(page->config().bypassHosts(), QStringList{"*.example.com"});
    EXPECT_EQ(prefs()["bypassHosts"], Json::array({"*.example.com"}));
}

TEST_F(SplitTunnelEditor, AddManuallyAndBrowseStoreTheValueOnce) {
    catalogue(QString(), QString());
    std::vector<bridge::ChannelValue> asked;
    // Plays the host's file dialog: it records the request and answers at once with a path in
    // forward slashes, which the page must store with backslashes.
    appTestMessenger().setMethodCallHandler(
        bridge::kFileSelectorChannel, [&](const bridge::MethodCall &call, bridge::PendingResult result) {
            asked.push_back(call.argument);
            result.success(std::string("C:/Tools/App.exe"));
        });
    open();
    tap(page->addManuallyButton());
    AlertCard *card = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (card = root->overlays()->findChild<AlertCard *>()) != nullptr; }, 3000));
    QLineEdit *field = card->findChild<QLineEdit *>();
    ASSERT_TRUE(field);
    EXPECT_TRUE(test::waitUntil([&] { return field->hasFocus(); }, 3000));
    // The leading space checks trimming: " notepad" ends up as notepad.exe, with the missing
    // extension added.
    QTest::keyClicks(field, QStringLiteral(" notepad"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return !page->config().apps().isEmpty(); }, 3000));
    settle();
    // Compared without regard to case, this equals the stored notepad.exe, so no write may start.
    page->_add(QStringLiteral("NOTEPAD.EXE"));
    EXPECT_FALSE(page->saving()) << "already chosen: nothing to write";

    tap(page->browseButton());
    ASSERT_TRUE(test::waitUntil([&] { return page->config().apps().size() == 2; }, 3000));
    settle();
    EXPECT_EQ(page->config().apps(), (QStringList{"notepad.exe", "C:\\Tools\\App.exe"}));
    EXPECT_EQ(prefs()["excludedApps"], Json::array({"notepad.exe", "C:\\Tools\\App.exe"}));
    ASSERT_EQ(asked.size(), 1u);
    const bridge::ValueMap &group =
        asked[0].asMap().at(bridge::kFileSelectorAcceptedTypeGroupsKey).asList().at(0).asMap();
    EXPECT_EQ(group.at(bridge::kFileSelectorLabelKey).asText(), "Select an application");
    EXPECT_EQ(group.at(bridge::kFileSelectorExtensionsKey).asList().at(0).asText(), "exe");
}

TEST_F(SplitTunnelEditor, SearchRefreshAndTheCapOf150) {
    // The numbers are padded to three digits so that sorting by name gives the same order as
    // counting.
    QList<std::pair<QString, QString>> many;
    for (int i = 0; i < 400; ++i)
        many.append({QStringLiteral("App %1").arg(i, 3, 10, QLatin1Char('0')),
                     QStringLiteral("C:\\Apps\\app%1.exe").arg(i, 3, 10, QLatin1Char('0'))});
    catalogue(QString(), listing(many));
    open();
    EXPECT_EQ(page->appRows().size(), 150);
    // App 399 lies outside the 150 rows on show, so finding it proves that the search covers the
    // whole catalogue. The trimmed query has no space and so doesn't occur in the name "App 399";
    // it matches the path, app399.exe.
    page->searchField()->setText(QStringLiteral("  app399 "));
    ASSERT_EQ(page->appRows().size(), 1);
    EXPECT_EQ(page->appRows()[0]->entry().name, "App 399");
    page->searchField()->setText(QStringLiteral("nothing like it"));
    EXPECT_TRUE(page->appRows().isEmpty());
    EXPECT_TRUE(page->shownTexts().contains("No apps match your search"));
    EXPECT_TRUE(page->shownTexts().contains("Choose apps"));
    page->searchField()->clear();

    // Refresh reads the system again even within the cache lifetime.
    const qsizetype before = commands.calls("powershell").size();
    tap(page->refreshButton());
    // One refresh runs both catalogue scripts, hence two more calls. The page must also have
    // finished loading before its rows are counted.
    ASSERT_TRUE(test::waitUntil(
        [&] { return commands.calls("powershell").size() == before + 2 && !page->loadingCatalog(); }, 10000));
    EXPECT_EQ(page->appRows().size(), 150);
}

TEST_F(SplitTunnelEditor, TheSearchFieldAndTheEmptyBoxFollowTheTrimmedQuery) {
    catalogue(QString(), listing({{QStringLiteral("Notepad"), QStringLiteral("C:\\Windows\\notepad.exe")}}));
    open();
    const QString nothingChosen = QStringLiteral("No exceptions yet \u2014 everything goes through the VPN.");
    QLineEdit *search = page->searchField();
    // The magnifier sits before the text, and the text starts after it.
    QWidget *magnifier = search->findChild<QWidget *>(QStringLiteral("search-icon"));
    ASSERT_NE(magnifier, nullptr);
    EXPECT_TRUE(magnifier->isVisible());
    QStyleOptionFrame frame;
    frame.initFrom(search);
    // Asks the style where the text will be drawn, so the check covers the real text area and not
    // just the field's outer edge.
    const QRect textArea = search->style()->subElementRect(QStyle::SE_LineEditContents, &frame, search);
    EXPECT_LT(magnifier->geometry().right(), textArea.left());
    // Clicks on the icon pass through to the field, which can then take the focus as usual.
    EXPECT_TRUE(magnifier->testAttribute(Qt::WA_TransparentForMouseEvents));

    EXPECT_FALSE(search->isClearButtonEnabled());
    EXPECT_TRUE(page->shownTexts().contains(nothingChosen));
    // Both flags depend on the trimmed query alone: three spaces behave like an empty field. "zz"
    // hides the empty box although it matches no program, so the box doesn't depend on the search
    // result.
    const struct {
        const char *text;
        bool clearButton;
        bool emptyBox;
    } cases[] = {{"   ", false, true}, {" note ", true, false}, {"zz", true, false}, {"", false, true}};
    for (const auto &c : cases) {
        search->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(search->isClearButtonEnabled(), c.clearButton) << "'" << c.text << "'";
        EXPECT_EQ(page->shownTexts().contains(nothingChosen), c.emptyBox) << "'" << c.text << "'";
    }
}

TEST_F(SplitTunnelEditor, TheAppsTitleRowShowsProgressWhileASaveRuns) {
    catalogue(QString(), QString());
    open();
    EXPECT_EQ(page->savingIndicator(), nullptr);
    page->_add(QStringLiteral("notepad"));
    // No events are processed between the edit and this check, so the save must have been marked
    // as running within _add itself.
    ASSERT_TRUE(page->saving());
    ASSERT_NE(page->savingIndicator(), nullptr);
    // isHidden() looks at the indicator's own state, so the result doesn't depend on whether its
    // parents are on screen.
    EXPECT_FALSE(page->savingIndicator()->isHidden());
    settle();
    EXPECT_EQ(page->savingIndicator(), nullptr);
    EXPECT_EQ(page->config().apps(), QStringList{"notepad.exe"});
}

TEST_F(SplitTunnelEditor, TheOnlyChosenModeWithNothingChosenWarns) {
    catalogue(QString(), QString());
    open();
    // An empty choice is harmless in the default mode, where everything goes through the VPN.
    EXPECT_FALSE(page->showsWarning());
    tap(page->modeCards()[1]);
    settle();
    EXPECT_EQ(prefs()["splitTunnelMode"], "onlySelected");
    EXPECT_TRUE(page->shownTexts().contains(
        "Pick at least one app, otherwise connecting will not protect anything."));
    // A forced host counts as something to protect, so the warning goes away even though no app is
    // chosen.
    submitHost(true, QStringLiteral("github.com"));
    EXPECT_FALSE(page->shownTexts().contains(
        "Pick at least one app, otherwise connecting will not protect anything."));
}

} // namespace
