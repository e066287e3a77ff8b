/*
 * Checks the server drawer from its static helpers up to the whole widget: filtering, sorting and
 * label formatting run on plain values, flag pictures are fetched from a local HTTP service, and
 * the drawer itself is opened as an overlay layer in a running app. State goes in as a
 * LocationsInput, first through the constructor and then through setInput, and is read back
 * through rowInput, paint events, pixels and the accessibility tree. Taps, keys and accessible
 * actions come out through callbacks that the fixture records, so a callback by itself changes
 * nothing in the view. The service has to run and the environment has to be set before the app is
 * shown. Tests that need focus, scrolling or exact paints first wait until the window, the layout
 * or the pictures are ready.
 */
#include "app/zelmo_vpn_app.h"
#include "features/home/widgets/flag_image.h"
#include "features/home/widgets/locations_view.h"
#include "features/home/widgets/server_list_item.h"
#include "local_service/local_service.h"
#include "support/app/accessible_event_log.h"
#include "support/app/fake_host.h"
#include "support/app/shown_app.h"
#include "support/app/widget_input.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/locale_controller.h"
#include "ui/theme_scope.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/square_close_button.h"
#include "ui/widgets/virtual_list.h"
#include "ui/widgets/window_chrome.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Name and city default to empty, since most cases need nothing but a country and its code.
Server server(qint64 id, const char *country, const char *code, const char *name = "",
              const char *city = "") {
    Server s;
    s.id = id;
    s.country = QString::fromUtf8(country);
    s.countryCode = QString::fromLatin1(code);
    s.name = QString::fromUtf8(name);
    s.city = QString::fromUtf8(city);
    return s;
}

// Reducing the servers to their ids lets one comparison check both which servers remain and in
// what order.
QList<qint64> ids(const QList<Server> &servers) {
    QList<qint64> result;
    for (const Server &s : servers)
        result.append(s.id);
    return result;
}

// Five servers that differ in what the tests tell apart: 1 and 5 are measured, 2 timed out, 3 has
// no measurement, and 4 is both the fastest and the one favourite. Server 3 is also a decoy for
// the search, because its name and city contain "German" while its country is Finland.
LocationsInput sample() {
    LocationsInput in;
    in.servers = {server(1, "Germany", "de", "Frankfurt 1", "Frankfurt"), server(2, "Netherlands", "nl"),
                  server(3, "Finland", "fi", "Germany Edge", "Germantown"), server(4, "Turkey", "tr"),
                  server(5, "United Arab Emirates", "ae")};
    // An entry holding nullopt means a timeout, while an absent key, as for server 3, means that
    // no measurement was made. The two show differently in a row, so they must not be merged.
    in.pings = {{1, 80}, {2, std::nullopt}, {4, 35}, {5, 120}};
    in.favourites = {4};
    return in;
}

} // namespace

TEST(LocationsFilter, FavouritesQueryAndFastestFirst) {
    const LocationsInput in = sample();
    // The arguments are the query, favourites only and fastest first; with none of them set, the
    // servers keep their input order.
    EXPECT_EQ(ids(LocationsView::filtered(in, {}, false, false)), (QList<qint64>{1, 2, 3, 4, 5}));
    // Only the country is searched, in any case; the name and the city do not count.
    EXPECT_EQ(ids(LocationsView::filtered(in, QStringLiteral("GER"), false, false)), (QList<qint64>{1}));
    // The query may run across a space inside the country name, and its lower case does not
    // matter.
    EXPECT_EQ(ids(LocationsView::filtered(in, QStringLiteral("united a"), false, false)), (QList<qint64>{5}));
    // The query is not trimmed: no country contains a space followed by "germany", so the leading
    // space empties the list.
    EXPECT_TRUE(LocationsView::filtered(in, QStringLiteral(" germany"), false, false).isEmpty())
        << "spaces count";
    EXPECT_EQ(ids(LocationsView::filtered(in, {}, true, false)), (QList<qint64>{4}));
    // Measured servers by latency first, then the timed-out and the never measured ones.
    const QList<qint64> fastest = ids(LocationsView::filtered(in, {}, false, true));
    // The latencies are 35, 80 and 120 ms for servers 4, 1 and 5.
    EXPECT_EQ(fastest.mid(0, 3), (QList<qint64>{4, 1, 5}));
    // Compared as a set, so this check leaves the order between the timed-out server and the
    // unmeasured one open.
    EXPECT_EQ(QSet<qint64>(fastest.begin() + 3, fastest.end()), (QSet<qint64>{2, 3}));
}

TEST(LocationsFilter, ActivityTimesAndProgressLabels) {
    // One instant is captured and passed to each call, so midnight passing during the test cannot
    // make the code and the expectation disagree about which day is today.
    const QDateTime now = QDateTime::currentDateTime();
    const auto at = [](const QDateTime &t) {
        return DateTime::fromMillisecondsSinceEpoch(t.toMSecsSinceEpoch());
    };
    EXPECT_EQ(LocationsView::formatActivityTime(std::nullopt, "en", now), "Never");
    EXPECT_EQ(LocationsView::formatActivityTime(std::nullopt, "fa", now),
              QString::fromUtf16(u"هنوز انجام نشده"));
    // The time must still be today to get the short form. At 00:00:30, a minute earlier would be
    // 23:59:30 yesterday and would be given with its date, so shortly after midnight the current
    // time itself is used.
    const QDateTime earlier = now.time() > QTime(0, 5) ? now.addSecs(-60) : now;
    EXPECT_EQ(LocationsView::formatActivityTime(at(earlier), "en", now),
              earlier.toString(QStringLiteral("HH:mm")));
    const QDateTime yesterday = now.addDays(-1);
    // A time on an earlier day carries its date as well, even when it is less than 24 hours before
    // some moment of today.
    EXPECT_EQ(LocationsView::formatActivityTime(at(yesterday), "en", now),
              yesterday.toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    // U+06F0 is the Persian digit zero, so adding the day's last digit gives the character to look
    // for: on the 17th, 7 gives U+06F7. Finding it shows that the digits were localized.
    EXPECT_TRUE(LocationsView::formatActivityTime(at(yesterday), "fa", now)
                    .contains(QChar(0x06F0 + yesterday.date().day() % 10)));

    LocationsInput in;
    in.checking = true;
    // A check that runs without a total has nothing to count yet, so the label speaks of
    // preparing.
    EXPECT_EQ(LocationsView::progressLabel(in, "en"), "Preparing ping test...");
    in.checkTotal = 12;
    // The position is capped at the total: 15 of 12 reads as 12 of 12.
    in.progressPosition = 15;
    EXPECT_EQ(LocationsView::progressLabel(in, "en"), "12 of 12 servers");
    in.progressPosition = 3;
    // Unlike the dates above, the counts keep their Latin digits in Persian.
    EXPECT_EQ(LocationsView::progressLabel(in, "fa"), QString::fromUtf16(u"3 از 12 سرور"));
    // Stopping takes precedence over the count, although the position of 3 and the total of 12 are
    // still set.
    in.stopping = true;
    EXPECT_EQ(LocationsView::progressLabel(in, "en"), "Stopping...");
}

// Follows the order of precedence in a row's ping: a running measurement hides an older result, a
// finished one without a latency is a timeout, and a row without any measurement spins.
TEST(ServerRow, PingLabelAndFlagEmoji) {
    ServerListItem::Input row;
    row.server = server(1, "Germany", "de");
    EXPECT_TRUE(ServerListItem::pingSpins(row)) << "never measured";
    // Measured with no latency is what a timeout looks like in a row.
    row.measured = true;
    EXPECT_EQ(ServerListItem::pingText(row), "Timeout");
    row.latency = 42;
    EXPECT_EQ(ServerListItem::pingText(row), "42 ms");
    row.measuring = true;
    EXPECT_TRUE(ServerListItem::pingSpins(row)) << "an older latency does not show while measuring";

    // Each letter becomes a regional indicator, counted from U+1F1E6 for "a": "d" is 3 further on,
    // U+1F1E9, and "e" is 4 further on, U+1F1EA.
    EXPECT_EQ(toFlagEmoji(QStringLiteral("de")), QString::fromUcs4(U"\U0001F1E9\U0001F1EA"));
    // The emoji is built from any two letters, even "xx", for which no picture address exists
    // below.
    EXPECT_EQ(toFlagEmoji(QStringLiteral("xx")), QString::fromUcs4(U"\U0001F1FD\U0001F1FD"));
    // An empty code gives the globe, U+1F310, rather than an empty string.
    EXPECT_EQ(toFlagEmoji(QString()), QString::fromUcs4(U"\U0001F310"));
    // Text that is not a two-letter code comes back unchanged.
    EXPECT_EQ(toFlagEmoji(QStringLiteral("deu")), "deu");
    // A flag emoji put in again must survive as it is, so converting twice gives the same result
    // as converting once.
    const QString flag = QString::fromUcs4(U"\U0001F1E9\U0001F1EA");
    EXPECT_EQ(toFlagEmoji(flag), flag);

    // Only two letters are ever requested; the code must not shape the request path.
    EXPECT_TRUE(FlagImage::pictureAddress(QStringLiteral("DE")).endsWith(QStringLiteral("/w80/de.png")));
    // A trailing line break is not part of two letters either.
    for (const char *code : {"xx", "", "deu", "../a", "d1", "%2e", "de\n", "DE\n", "\nde", "de\r\n"})
        EXPECT_TRUE(FlagImage::pictureAddress(QString::fromLatin1(code)).isEmpty()) << code;
}

namespace {

// Runs a full app against a local service and records what the drawer asks for. Tests compare
// these records with the taps and keys they sent, and feed any resulting state back themselves
// with setInput.
class Drawer : public ::testing::Test {
protected:
    // The order matters: the base address is read from the running service, and both variables
    // must be in place before the app creates widgets that could load flags.
    void SetUp() override {
        service.start();
        qputenv("ZELMO_FLAG_IMAGES_URL", (service.baseUrl().toString() + QStringLiteral("/flags")).toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        root = test::showLoadedApp();
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use root
        // without checking it; TearDown still runs.
        ASSERT_NE(root, nullptr);
    }
    // The app goes first, while the lists and counters its callbacks write to still exist. They
    // are declared after root, so without this reset they would be destroyed before it.
    void TearDown() override {
        root.reset();
        qunsetenv("ZELMO_FLAG_IMAGES_URL");
        qunsetenv("ZELMO_TEST_CA_FILE");
    }
    // The callbacks have to be filled in before the view is built from them. Close merely sets a
    // flag, so the layer stays until a test calls removeLayer. Opening a second drawer in the same
    // test keeps adding to the same lists and counters.
    LocationsView *open(LocationsInput input) {
        actions.selectServer = [this](const Server &s) { selected.append(s.id); };
        actions.toggleFavourite = [this](qint64 id) { toggled.append(id); };
        actions.quickConnect = [this] { ++quick; };
        actions.updateServices = [this] { ++updates; };
        actions.checkPing = [this] { ++checks; };
        actions.cancelCheck = [this] { ++cancels; };
        actions.close = [this] { closed = true; };
        auto *view = new LocationsView(std::move(input), actions);
        root->overlays()->addLayer(view);
        return view;
    }
    // The point (-1, -1) stands for "no position given" and is replaced by the widget's centre.
    static void tap(QWidget *w, QPoint at = {-1, -1}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at == QPoint(-1, -1) ? w->rect().center() : at);
    }

    FakeHost host;
    LocalService service;
    test::WindowChromeOn chrome;
    std::unique_ptr<ZelmoVpnApp> root;
    LocationsActions actions;
    QList<qint64> selected, toggled;
    int quick = 0, updates = 0, checks = 0, cancels = 0;
    bool closed = false;
};

} // namespace

TEST_F(Drawer, RowsSelectAndStarAndTheDrawerStaysOpen) {
    // The depth is compared with its value before opening, so suppression that is already in force
    // does not disturb the check.
    const int depth = WindowChrome::suppressCaptionDepth();
    LocationsView *view = open(sample());
    EXPECT_EQ(WindowChrome::suppressCaptionDepth(), depth + 1);
    ASSERT_EQ(view->rowCount(), 5);
    // Row 1 is server 2. The rectangle is in the viewport's coordinates, so the taps must go to
    // the viewport and not to the list or the view.
    const QRect row = view->list()->itemRect(1);
    tap(view->list()->viewport(), ServerListItem::starRect(row).center());
    tap(view->list()->viewport(), row.center());
    tap(view->quickConnectButton());
    // Two taps fell inside the same row, yet each list holds a single entry: the tap on the star
    // did not select the server, and the tap on the row did not toggle the favourite.
    EXPECT_EQ(toggled, QList<qint64>{2});
    EXPECT_EQ(selected, QList<qint64>{2});
    EXPECT_EQ(quick, 1);
    EXPECT_FALSE(closed);
    // This point lies beside the panel, on the dimmed layer that covers the rest of the window.
    tap(view, QPoint(50, 300));
    EXPECT_TRUE(test::waitUntil([&] { return closed; }, 2000)) << "a tap on the dimmed layer closes it";
    // The close callback removed nothing, so the test takes the layer away itself. The caption
    // count may drop a little later and is therefore waited for.
    root->overlays()->removeLayer(view);
    EXPECT_TRUE(test::waitUntil([&] { return WindowChrome::suppressCaptionDepth() == depth; }, 2000));
}

TEST_F(Drawer, SearchTabsAndEmptyTexts) {
    LocationsView *view = open(sample());
    // The keys arrive one at a time, so the list is filtered again while the text grows; "fin"
    // leaves Finland, server 3.
    QTest::keyClicks(view->searchField(), QStringLiteral("fin"));
    ASSERT_EQ(view->rowCount(), 1);
    EXPECT_EQ(view->rowInput(0).server.id, 3);
    // These letters are appended, which makes the query "finzz", and no country contains it.
    QTest::keyClicks(view->searchField(), QStringLiteral("zz"));
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_EQ(view->emptyText(), "No servers found");
    // The query must go first, otherwise the list could be empty because of the search rather than
    // because there are no favourites.
    view->searchField()->clear();
    LocationsInput noFavourites = sample();
    noFavourites.favourites.clear();
    view->setInput(noFavourites);
    view->setFavouritesOnly(true);
    EXPECT_EQ(view->emptyText(), "No favorites yet");
    // The list is just as empty as before, but while loading the view must not claim that there
    // are no favourites.
    LocationsInput loading = noFavourites;
    loading.loading = true;
    view->setInput(loading);
    EXPECT_TRUE(view->emptyText().isEmpty()) << "a spinner while loading";
}

TEST_F(Drawer, TheTabsGlideToTheirNewLookOver140Ms) {
    LocationsView *view = open(sample());
    // The tab bar and its animation are found by object name, so renaming either object breaks
    // this test.
    auto *tabs = view->findChild<QWidget *>(QStringLiteral("locations-tabs"));
    ASSERT_NE(tabs, nullptr);
    auto *glide = tabs->findChild<QVariantAnimation *>(QStringLiteral("locations-tabs-animation"));
    ASSERT_NE(glide, nullptr);
    EXPECT_EQ(glide->duration(), 140);
    // The colour of the "Favorites" tab's top border, a little after its rounded corner: the tab
    // follows "All Locations", which is as wide as its label and 28 pixels, and a gap of 8.
    const int favouritesLeft =
        QFontMetrics(AppFonts::font(13, QFont::DemiBold)).horizontalAdvance(QStringLiteral("All Locations")) +
        28 + 8;
    // Samples row 0, where the border is drawn, 24 pixels in to get past the rounded corner. Each
    // call renders the tabs anew and so sees the animation's current frame.
    const auto favouritesBorder = [&] { return tabs->grab().toImage().pixelColor(favouritesLeft + 24, 0); };
    const QColor outline = AppPalette::current().outline;
    const QColor accent = accentRed();
    EXPECT_EQ(favouritesBorder(), outline);

    view->setFavouritesOnly(true);
    // Pausing keeps real time from moving the animation, so each frame checked below is exactly
    // the one set by setCurrentTime.
    glide->pause();
    glide->setCurrentTime(0);
    EXPECT_EQ(favouritesBorder(), outline) << "it starts from the old look";
    glide->setCurrentTime(70);
    // The margins of 30 leave room for an easing curve that is not exactly halfway at 70 ms. They
    // also require the red values of the two colours to be more than 60 apart.
    const QColor halfway = favouritesBorder();
    EXPECT_GT(halfway.red(), outline.red() + 30);
    EXPECT_LT(halfway.red(), accent.red() - 30);
    glide->setCurrentTime(140);
    EXPECT_EQ(favouritesBorder(), accent);
    // Stopping must not bring the old colour back: the final look has to hold without a running
    // animation.
    glide->stop();
    EXPECT_EQ(favouritesBorder(), accent) << "and keeps the new look";
}

TEST_F(Drawer, ActionButtonsFollowTheRunningOperation) {
    // Goes through three states on one open drawer: services updating, a ping check running, and
    // idle.
    LocationsInput in = sample();
    in.updatingServices = true;
    LocationsView *view = open(in);
    EXPECT_TRUE(view->updateButton()->spinning());
    EXPECT_TRUE(view->pingButton()->greyed());
    // Both buttons are tapped during the update, and the sum shows that neither callback ran.
    tap(view->updateButton());
    tap(view->pingButton());
    EXPECT_EQ(updates + checks, 0) << "no taps while either runs";

    // The running operation changes from the update to the ping check, already asked to stop, so
    // the spinner moves to the other button.
    in.updatingServices = false;
    in.checking = true;
    in.stopping = true;
    view->setInput(in);
    EXPECT_TRUE(view->pingButton()->spinning());
    EXPECT_FALSE(view->cancelButton()->isEnabled()) << "stopping: Cancel is disabled";
    // With the stop request withdrawn the check still runs, and Cancel accepts a tap again.
    in.stopping = false;
    view->setInput(in);
    tap(view->cancelButton());
    EXPECT_EQ(cancels, 1);

    // When idle, one tap on each button gives a count of exactly one, which also shows that the
    // taps refused earlier were not saved up and delivered later.
    in.checking = false;
    view->setInput(in);
    tap(view->pingButton());
    tap(view->updateButton());
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(updates, 1);
}

TEST_F(Drawer, FlagsDownloadFromTheServiceAndFallBack) {
    // The code is given in upper case, while the request counted below is for the lower-case path.
    FlagImage de(QStringLiteral("DE"), 32);
    FlagImage unknown(QStringLiteral("zz"), 32);
    FlagImage none(QStringLiteral("xx"), 32);
    // No picture address exists for "xx", so the fallback is there at once, without waiting.
    EXPECT_EQ(none.shown(), FlagImage::Shown::fallback);
    // The timeout is just an upper bound; the wait ends as soon as the picture is shown.
    EXPECT_TRUE(test::waitUntil([&] { return de.shown() == FlagImage::Shown::picture; }, 30000));
    EXPECT_TRUE(test::waitUntil([&] { return unknown.shown() == FlagImage::Shown::fallback; }, 30000));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/flags/w80/de.png")).size(), 1);
    // Neither the different size nor the different letter case leads to a second download, and the
    // picture is there as soon as the widget is built.
    FlagImage again(QStringLiteral("de"), 34);
    EXPECT_EQ(again.shown(), FlagImage::Shown::picture) << "one download serves every flag of the code";
    EXPECT_EQ(service.requestsTo(QStringLiteral("/flags/w80/de.png")).size(), 1);
}

namespace {

// The buffer has to be open for writing before the image is saved into it, and it writes straight
// into the returned bytes.
QByteArray png(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A new QImage has uninitialised pixels, so it is filled. A single colour also compresses very
// well, which the test of oversized pictures relies on.
QImage filled(QSize size, QImage::Format format) {
    QImage image(size, format);
    image.fill(Qt::red);
    return image;
}

// A clock the test moves; the flags' retry delay runs on it.
struct FlagClock {
    // The installed function refers to this object, so the object must stay where it is. It is a
    // local declared before the flags in its test and is therefore destroyed after them.
    FlagClock() {
        FlagImage::setClockForTesting([this] { return at; });
    }
    // An empty function takes the test's clock out again, so nothing can call into the destroyed
    // object.
    ~FlagClock() { FlagImage::setClockForTesting({}); }
    // Set before the constructor's body runs, so the clock has a valid time once it is installed.
    // It stands still until a test adds to it.
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
};

} // namespace

TEST_F(Drawer, AFlagThatFailedIsAskedForAgainByAWidgetThatComesLater) {
    FlagClock clock;
    const QString path = QStringLiteral("/flags/w80/fr.png");
    // The fault applies to one request: the first gets a 503, and the second gets the normal
    // answer.
    service.injectFault(path, Fault::withStatus(503), 1);
    FlagImage first(QStringLiteral("fr"), 32);
    // No waiter left means that the request is over, with or without a picture. What is shown can
    // be judged from then on.
    ASSERT_TRUE(test::waitUntil([&] { return FlagImage::waitingForTesting("fr") == 0; }, 10000));
    EXPECT_EQ(first.shown(), FlagImage::Shown::fallback);

    // Right after the failure another widget shows the fallback without asking again.
    clock.at += std::chrono::seconds(5);
    // This is 5 seconds after the failure on the test's clock, still within the retry delay. The
    // 300 ms that follow are real time, in which an unwanted request would have reached the
    // service.
    FlagImage soon(QStringLiteral("fr"), 32);
    test::runFor(300);
    EXPECT_EQ(service.requestsTo(path).size(), 1);
    EXPECT_EQ(soon.shown(), FlagImage::Shown::fallback);

    // Later on, the next widget asks again, and every widget of the code gets the picture.
    clock.at += std::chrono::seconds(30);
    // Now 5 + 30 = 35 seconds have passed since the failure. Together with the 31 seconds used
    // below, the test accepts a delay that is longer than 5 seconds and at most 31.
    FlagImage later(QStringLiteral("fr"), 32);
    EXPECT_TRUE(test::waitUntil([&] { return later.shown() == FlagImage::Shown::picture; }, 10000));
    EXPECT_EQ(service.requestsTo(path).size(), 2);
    // The first widget was not touched after its failure; it gets the picture through the request
    // made by the later one.
    EXPECT_EQ(first.shown(), FlagImage::Shown::picture);

    // A widget that stays (the connection card's) asks again when it is given its code again.
    const QString other = QStringLiteral("/flags/w80/it.png");
    service.injectFault(other, Fault::withStatus(503), 1);
    FlagImage card(QStringLiteral("it"), 34);
    ASSERT_TRUE(test::waitUntil([&] { return FlagImage::waitingForTesting("it") == 0; }, 10000));
    // Setting a code equal to the current one is a chance to retry and must not be dropped as "no
    // change". The clock has not moved since the failure, so for now nothing is sent.
    card.setCountryCode(QStringLiteral("it"));
    test::runFor(300);
    EXPECT_EQ(service.requestsTo(other).size(), 1) << "not before the delay";
    clock.at += std::chrono::seconds(31);
    // The same call as before, made 31 seconds after the failure, does send the second request.
    card.setCountryCode(QStringLiteral("it"));
    EXPECT_TRUE(test::waitUntil([&] { return card.shown() == FlagImage::Shown::picture; }, 10000));
    EXPECT_EQ(service.requestsTo(other).size(), 2);
}

TEST_F(Drawer, ALoadingFlagHasOneWaiterPerWidget) {
    // The delay of 1.5 seconds is meant to keep the request under way through the whole loop, so
    // that the widgets meet a flag that is still loading.
    service.injectFault(QStringLiteral("/flags/w80/nl.png"), Fault::delay(1500), 1);
    FlagImage kept(QStringLiteral("nl"), 32);
    // Rebuilds make new widgets for the same flag and let the old ones go; codes come and go.
    for (int i = 0; i < 50; ++i) {
        // This widget is destroyed at the end of each round and has to withdraw as a waiter. The
        // kept one switches to "be" in even rounds and back to "nl" in odd ones.
        FlagImage passing(QStringLiteral("nl"), 32);
        kept.setCountryCode(i % 2 ? QStringLiteral("nl") : QStringLiteral("be"));
    }
    // The last round, i = 49, has already set "nl", so this repeats the code and must not register
    // the widget a second time.
    kept.setCountryCode(QStringLiteral("nl"));
    // The one waiter is the kept widget. If leaving or changing the code did not deregister,
    // dozens would have piled up here.
    EXPECT_EQ(FlagImage::waitingForTesting("nl"), 1);
    EXPECT_TRUE(test::waitUntil([&] { return kept.shown() == FlagImage::Shown::picture; }, 10000));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/flags/w80/nl.png")).size(), 1);
}

TEST_F(Drawer, APictureLargerThanAFlagNeedsIsRefused) {
    // The small picture serves two cases: alone it is accepted, and with 512 KB of zeros behind
    // it, it is refused. Since the image is the same, the number of bytes alone makes the
    // difference. The third body is the reverse, small to download but 4000 by 4000 pixels once
    // decoded.
    const QByteArray small = png(filled(QSize(80, 60), QImage::Format_RGB32));
    // Each case has a code of its own, because a picture or a failure remembered for one code
    // would decide the next case.
    const struct {
        const char *code;
        QByteArray body;
        FlagImage::Shown shown;
    } cases[] = {
        {"qa", small, FlagImage::Shown::picture},
        // A few kilobytes that decode to sixteen million pixels.
        {"qb", png(filled(QSize(4000, 4000), QImage::Format_Grayscale8)), FlagImage::Shown::fallback},
        {"qc", small + QByteArray(512 * 1024, '\0'), FlagImage::Shown::fallback},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // The route's handler keeps its own copy of the bytes, as it stays registered after this
        // round of the loop.
        const QByteArray body = c.body;
        // The route has to exist before the flag is built, since building the widget can start the
        // request.
        service.addRoute("GET", QStringLiteral("/flags/w80/%1.png").arg(QLatin1String(c.code)),
                         [body](const LocalRequest &) { return LocalResponse::raw(200, body, "image/png"); });
        FlagImage flag(QString::fromLatin1(c.code), 32);
        ASSERT_TRUE(
            test::waitUntil([&] { return FlagImage::waitingForTesting(flag.countryCode()) == 0; }, 10000));
        EXPECT_EQ(flag.shown(), c.shown);
    }
}

namespace {

// Ids run from 1 in list order, and the four countries repeat: server 1 is German, server 2 Dutch,
// and server 5 German again. Nothing is measured unless the caller adds results.
LocationsInput many(int count) {
    LocationsInput in;
    const char *countries[][2] = {
        {"Germany", "de"}, {"Netherlands", "nl"}, {"Finland", "fi"}, {"Turkey", "tr"}};
    for (int i = 0; i < count; ++i)
        in.servers.append(server(i + 1, countries[i % 4][0], countries[i % 4][1]));
    return in;
}

// One notch of a usual mouse wheel is 120 units in Qt, and a negative vertical delta scrolls
// towards the end of the list. The event is handled before this returns.
void wheel(QWidget *target, int notches) {
    const QPointF at = QPointF(target->rect().center());
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

TEST_F(Drawer, NewInputsKeepTheScrollAndTheHoverAndShowTheNewPing) {
    LocationsInput in = many(400);
    LocationsView *view = open(in);
    VirtualList *list = view->list();
    ASSERT_EQ(view->rowCount(), 400);
    // Scrolling and hit tests need a list that has been laid out, and right after opening its
    // viewport may still have no useful height.
    ASSERT_TRUE(test::waitUntil([&] { return list->isVisible() && list->viewport()->height() > 100; }, 2000));
    for (int i = 0; i < 20; ++i)
        wheel(list->viewport(), 1);
    const int scrolled = list->scrollOffset();
    ASSERT_GT(scrolled, 1000) << "the wheel scrolls the list";
    // A third of the width from the left is well away from the star, and half the height is a row
    // in the middle of the view.
    const QPoint pointer(list->viewport()->width() / 3, list->viewport()->height() / 2);
    // The move is sent directly to the viewport, so the hover does not depend on where the real
    // mouse pointer is.
    QMouseEvent move(QEvent::MouseMove, QPointF(pointer), list->viewport()->mapToGlobal(QPointF(pointer)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list->viewport(), &move);
    const int hovered = list->hoveredIndex();
    ASSERT_EQ(hovered, list->indexAt(pointer));
    // A row this far down shows that the hover index counts from the start of the list and not
    // from the first row in view.
    ASSERT_GE(hovered, 10);
    const qint64 id = view->rowInput(hovered).server.id;
    EXPECT_EQ(ServerListItem::pingText(view->rowInput(hovered)), "") << "never measured: the spinner";

    // A tick of the home screen's clock hands the same input again; a sweep's step marks the
    // server being measured; its result comes in.
    view->setInput(in);
    in.checking = true;
    in.measuringId = id;
    view->setInput(in);
    // The result arrives in the same input that clears the measured id. Were the id still set, the
    // row would go on spinning and hide the 77 ms.
    in.pings[id] = 77;
    in.measuringId.reset();
    view->setInput(in);
    EXPECT_EQ(list->scrollOffset(), scrolled);
    EXPECT_EQ(list->hoveredIndex(), hovered);
    EXPECT_EQ(view->rowInput(hovered).server.id, id);
    EXPECT_EQ(ServerListItem::pingText(view->rowInput(hovered)), "77 ms");

    // The rows in view are painted from the new input.
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(list)->child(hovered);
    ASSERT_NE(row, nullptr);
    // The accessible child is addressed by its row in the whole list, and its description carries
    // the same text as the ping label.
    EXPECT_EQ(row->text(QAccessible::Description), "77 ms");
    EXPECT_FALSE(row->state().offscreen);

    // A new list from the backend keeps the place too.
    in.servers = many(400).servers;
    // One country is changed so that the new list really differs from the old one. The number of
    // rows stays the same, so the old scroll position is still valid.
    in.servers[0].country = QStringLiteral("Austria");
    view->setInput(in);
    EXPECT_EQ(list->scrollOffset(), scrolled);
}

TEST_F(Drawer, RowsAndStarsReportRoleNameAndStateAndWorkFromTheKeyboard) {
    // Keyboard focus needs an active window; without it hasFocus would stay false however often
    // Tab is pressed.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    LocationsInput in = sample();
    in.selected = in.servers[0];
    LocationsView *view = open(in);
    VirtualList *list = view->list();
    QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::List);
    ASSERT_EQ(table->childCount(), 5);
    // These interfaces are kept while the input changes further down, and must then report the new
    // state of their rows.
    QAccessibleInterface *first = table->child(0);
    QAccessibleInterface *second = table->child(1);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(first->text(QAccessible::Name), "Germany");
    EXPECT_TRUE(first->state().selected);
    EXPECT_FALSE(second->state().selected);
    EXPECT_EQ(second->text(QAccessible::Name), "Netherlands");
    EXPECT_EQ(second->text(QAccessible::Description), "Timeout");
    EXPECT_EQ(second->parent(), table);
    EXPECT_EQ(table->indexOfChild(second), 1);

    // The star is the row's single child, so it can be reached and toggled apart from selecting
    // the server.
    ASSERT_EQ(second->childCount(), 1);
    QAccessibleInterface *star = second->child(0);
    EXPECT_EQ(star->role(), QAccessible::CheckBox);
    EXPECT_EQ(star->text(QAccessible::Name), "Favorite");
    EXPECT_TRUE(star->state().checkable);
    EXPECT_FALSE(star->state().checked);
    EXPECT_TRUE(table->child(3)->child(0)->state().checked) << "Turkey is a favourite";

    // Actions through the interface.
    ASSERT_NE(star->actionInterface(), nullptr);
    // The accessible action ends in the same callback as a tap on the star.
    star->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(toggled, QList<qint64>{2});
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(selected, QList<qint64>{2});

    // The new state is what the interface reports (a client without a platform bridge, as here,
    // cannot receive the change events themselves).
    in.favourites.insert(2);
    // The fixture's callbacks only recorded the two actions, so the star and the selection change
    // when this input is handed over, not before.
    in.selected = in.servers[1];
    view->setInput(in);
    EXPECT_TRUE(star->state().checked);
    EXPECT_TRUE(second->state().selected);
    EXPECT_FALSE(first->state().selected);

    // From the keyboard: Tab reaches the list, the arrows move, Space and Enter press.
    view->searchField()->setFocus();
    // Each Tab goes to the widget that has the focus at that moment. The limit of 12 ends the loop
    // if the list cannot be reached.
    for (int i = 0; i < 12 && !list->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus()) << "the list is one Tab stop";
    // Home goes to row 0 and the two Downs to row 2, which is Finland, server 3.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_TRUE(table->child(2)->state().focused);
    EXPECT_EQ(table->focusChild(), table->child(2));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(selected, (QList<qint64>{2, 3}));
    // Right moves from the row to its star, so the Enter that follows toggles the favourite
    // instead of selecting the server.
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_TRUE(table->child(2)->child(0)->state().focused);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(toggled, (QList<qint64>{2, 3}));
}

TEST_F(Drawer, LiveResultsAreReadInPlaceAndResortWhenTheyChange) {
    // The results stay in this map and the input just points to it, so the view sees changes
    // without a copy being handed over.
    LocationsInput::Pings live = {{1, 80}, {2, 40}};
    LocationsInput in = sample();
    in.pings.clear();
    in.livePings = &live;
    // The pointer stays the same when a result changes, so a new revision number goes with each
    // change to the map.
    in.pingsRevision = 1;
    LocationsView *view = open(in);
    view->setFastestFirst(true);
    // 40 ms comes before 80 ms; the three servers without a result follow behind them.
    EXPECT_EQ(view->rowInput(0).server.id, 2);
    EXPECT_EQ(view->rowInput(1).server.id, 1);
    // 10 ms beats both earlier results, which moves server 5 from behind the measured servers to
    // the top.
    live[5] = 10;
    in.pingsRevision = 2;
    view->setInput(in);
    EXPECT_EQ(view->rowInput(0).server.id, 5) << "a new result moves its row";
    EXPECT_EQ(ServerListItem::pingText(view->rowInput(0)), "10 ms");
}

// A sweep's results under "fastest first" move only the rows whose latency changed, yet the
// order is always the one a full sort gives: ties by place in the list, servers without a
// latency last, many results at once, a latency lost, a favourites-only tab, a search.
TEST_F(Drawer, FastestFirstKeepsTheFullSortsOrderAsResultsArrive) {
    LocationsInput::Pings live;
    LocationsInput in = many(300);
    // Every third server starts without a latency. The rest get 20 to 109 ms in a scattered order
    // with some ties: server 1 gets 20 + 37 = 57, and so does server 91, as 91 * 37 leaves 37 when
    // divided by 90.
    for (const Server &s : in.servers)
        if (s.id % 3 != 0)
            live[s.id] = 20 + int(s.id * 37 % 90);
    // Favourites are servers 1, 8, 15 and so on up to 295, 43 in all, with measured and unmeasured
    // ones among them.
    for (qint64 id = 1; id <= 300; id += 7)
        in.favourites.insert(id);
    in.livePings = &live;
    in.pingsRevision = 1;
    LocationsView *view = open(in);
    view->setFastestFirst(true);
    // A fixed seed makes each run draw the same numbers, so a failing step can be repeated.
    quint32 seed = 7;
    // A linear congruential generator that relies on unsigned wrap-around. The low 8 bits are
    // dropped because they repeat after very short periods.
    const auto next = [&seed](quint32 below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % below;
    };
    // Sorts the current input from scratch with filtered and compares it row by row with what the
    // view holds, including rowOf as the reverse lookup. A failed ASSERT leaves just this lambda,
    // so the later steps still run.
    const auto expectFullSortsOrder = [&](const std::string &what) {
        const QList<Server> expected =
            LocationsView::filtered(in, view->searchField()->text(), view->favouritesOnly(), true);
        ASSERT_EQ(view->rowCount(), expected.size()) << what;
        for (int row = 0; row < view->rowCount(); ++row) {
            ASSERT_EQ(view->rowInput(row).server.id, expected[row].id) << what << ", row " << row;
            ASSERT_EQ(view->rowOf(expected[row].id), row) << what;
        }
    };
    expectFullSortsOrder("at the start");
    // The counts 1 and 5 stay within what is moved row by row, and 60 goes beyond it. The search
    // "land" keeps the Netherlands and Finland, 150 of the 300 servers, so many results belong to
    // servers that are not listed.
    const struct {
        const char *what;
        int results;
        bool favouritesOnly;
        const char *search;
    } cases[] = {
        {"one result at a time", 1, false, ""},
        {"a few at once", 5, false, ""},
        {"more at once than are moved one by one", 60, false, ""},
        {"one at a time among the favourites", 1, true, ""},
        {"one at a time in a search", 1, false, "land"},
    };
    // Starts at the revision the view was opened with and keeps rising across the cases, since
    // they share one view and one map of results.
    quint64 revision = 1;
    for (const auto &c : cases) {
        view->setFavouritesOnly(c.favouritesOnly);
        view->searchField()->setText(QString::fromLatin1(c.search));
        for (int step = 0; step < 40; ++step) {
            for (int i = 0; i < c.results; ++i) {
                // Gives ids from 1 to 300; an id drawn twice in one step keeps its last value. New
                // latencies are 20 to 59 ms, just forty values for 300 servers, which makes ties
                // certain.
                const qint64 id = qint64(next(300)) + 1;
                // Now and then a latency is lost, and ties are common.
                if (next(10) == 0)
                    live[id] = std::nullopt;
                else
                    live[id] = 20 + int(next(40));
            }
            in.pingsRevision = ++revision;
            view->setInput(in);
            expectFullSortsOrder(std::string(c.what) + ", step " + std::to_string(step));
        }
    }
}

namespace {

// Every region the widget was asked to paint, in order.
class PaintLog : public QObject {
public:
    // Watches the target as an event filter. Qt drops the filter when the log is destroyed, so a
    // log can be limited to one step of a test.
    explicit PaintLog(QWidget *target) : _target(target) { target->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    // Returning false lets the widget handle the event as usual, so logging does not change what
    // is painted. Child widgets get paint events of their own, which are not recorded here.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == _target && event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }

private:
    QWidget *_target;
};

} // namespace

TEST_F(Drawer, ASweepResultRepaintsOnlyItsRowInViewAndKeepsTheScroll) {
    LocationsInput::Pings live;
    LocationsInput in = many(400);
    // Every server measured: no row spins by itself.
    for (const Server &s : in.servers)
        live[s.id] = 20 + int(s.id % 50);
    in.livePings = &live;
    in.pingsRevision = 1;
    // A sweep runs: its progress stands above the list the whole time.
    in.checking = true;
    in.checkTotal = 400;
    LocationsView *view = open(in);
    VirtualList *list = view->list();
    ASSERT_TRUE(test::waitUntil([&] { return list->isVisible() && list->viewport()->height() > 100; }, 2000));
    for (int i = 0; i < 20; ++i)
        wheel(list->viewport(), 1);
    const int scrolled = list->scrollOffset();
    ASSERT_GT(scrolled, 1000);
    // Until the slide has ended and the rows' flags have arrived (each repaints every row that
    // waited for it), and all of that is painted. No widget waiting for a flag is not enough: a
    // flag that nothing has asked for yet has no waiter either.
    std::vector<std::unique_ptr<FlagImage>> flags;
    // These are the four codes that many() hands out. Holding own widgets for them makes sure that
    // each flag is requested and lets the wait ask directly whether its picture is there.
    for (const char *code : {"de", "nl", "fi", "tr"})
        flags.push_back(std::make_unique<FlagImage>(QString::fromLatin1(code), 20));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // An offset of 0 means that the drawer has finished sliding in.
            return view->offset() == 0.0 &&
                   std::all_of(flags.begin(), flags.end(), [](const std::unique_ptr<FlagImage> &flag) {
                       return flag->shown() == FlagImage::Shown::picture;
                   });
        },
        30000));
    // Repaints that are already queued are carried out now, otherwise they would end up in the
    // first step's log.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The checks below guarantee that rows first + 2 and first + 3 are in view, and that row last
    // + 30 exists but is out of view.
    const auto [first, last] = list->visibleRange();
    ASSERT_GT(first, 10);
    ASSERT_GT(last, first + 3);
    ASSERT_LT(last + 30, 400);
    const int row = first + 2;
    const qint64 id = view->rowInput(row).server.id;

    // A step edits the input, and where needed the live results, and names the rows that may be
    // painted for it.
    struct Step {
        const char *what;
        std::function<void(LocationsInput &)> change;
        QList<int> repainted; // rows, by their place from the first in view
    };
    // The steps build on each other: the same input is carried along and its revision rises from 1
    // to 2 and then 3. The last step changes just the measured id, so one row begins to spin
    // without any new result.
    const QList<Step> steps = {
        {"the same input again (a tick of the clock)", [](LocationsInput &) {}, {}},
        {"a result for a row in view",
         [&](LocationsInput &next) {
             live[id] = 42;
             next.pingsRevision = 2;
         },
         {2}},
        {"a result for a row out of view",
         [&](LocationsInput &next) {
             live[view->rowInput(last + 30).server.id] = 55;
             next.pingsRevision = 3;
         },
         {}},
        {"the next server measured",
         [&](LocationsInput &next) { next.measuringId = view->rowInput(first + 3).server.id; },
         {3}},
    };
    for (const Step &step : steps) {
        // A new log for each step, hooked in before the change, holds that step's paints alone.
        PaintLog log(list->viewport());
        step.change(in);
        view->setInput(in);
        test::runFor(100);
        // One row may be painted in several parts or several times, so the regions are united
        // before comparing. A neighbouring row painted by mistake would enlarge the bounding
        // rectangle.
        QRegion painted;
        for (const QRegion &region : log.regions)
            painted += region;
        QRegion expected;
        for (const int offset : step.repainted)
            expected += list->itemRect(first + offset);
        EXPECT_EQ(painted.boundingRect(), expected.boundingRect()) << step.what;
        EXPECT_EQ(list->scrollOffset(), scrolled) << step.what;
        // An empty union could also come from paint events with empty regions, so a quiet step
        // must have no event at all.
        if (step.repainted.isEmpty()) {
            EXPECT_TRUE(log.regions.isEmpty()) << step.what;
        }
    }
    // The list is in its given order here, not fastest first, so the new latency changes the row's
    // text but not its place.
    EXPECT_EQ(ServerListItem::pingText(view->rowInput(row)), "42 ms") << "the new result is in its row";
    EXPECT_EQ(view->rowInput(row).server.id, id);
    EXPECT_EQ(list->visibleRange().first, first);

    // The sweep moves on: its count and its bar are painted again, Cancel beside them is not.
    QWidget *progress = view->findChild<QWidget *>(QStringLiteral("locations-progress"));
    ASSERT_NE(progress, nullptr);
    auto *cancel = progress->findChild<ActionButton *>();
    ASSERT_NE(cancel, nullptr);
    // The panel and its Cancel button are logged separately, because painting the panel does not
    // have to mean painting its child.
    PaintLog panel(progress);
    PaintLog button(cancel);
    in.progressPosition = 7;
    view->setInput(in);
    test::runFor(100);
    EXPECT_FALSE(panel.regions.isEmpty()) << "the new count is shown";
    EXPECT_TRUE(button.regions.isEmpty());
}

namespace {

// Servers 1 to count, each of a country of its own, measured slowest last (the first row is
// server 1).
LocationsInput ranked(int count, LocationsInput::Pings &live) {
    // The input keeps a pointer to the caller's map, so that map has to exist as long as the input
    // is in use. Server 1 gets 101 ms, server 60 gets 160, and the fastest-first order therefore
    // equals the id order.
    LocationsInput in;
    for (int i = 1; i <= count; ++i) {
        in.servers.append(server(i, "", "de"));
        in.servers.last().country = QStringLiteral("Country %1").arg(i);
        live[i] = 100 + i;
    }
    in.livePings = &live;
    in.pingsRevision = 1;
    return in;
}

} // namespace

// Results that move rows under "fastest first" leave the keyboard on the server it was on: Enter
// selects that server, and the screen reader's element is still that server's, focused.
TEST_F(Drawer, TheCurrentServerStaysCurrentWhileFastestFirstMovesRows) {
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    // The two cases cover both ways of updating the order: moving a single row, and sorting the
    // whole list again.
    const struct {
        const char *what;
        int results;
    } cases[] = {
        {"one result moves the rows", 1},
        {"too many at once to move one by one: the rows are sorted again", 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LocationsInput::Pings live;
        LocationsInput in = ranked(60, live);
        LocationsView *view = open(in);
        view->setFastestFirst(true);
        VirtualList *list = view->list();
        list->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(list->hasFocus());
        test::keyPress(list, Qt::Key_Home);
        for (int i = 0; i < 5; ++i)
            test::keyPress(list, Qt::Key_Down);
        // Row 5 holds server 6, "Country 6", with 106 ms.
        ASSERT_EQ(list->currentIndex(), 5);
        const qint64 id = view->serverIdAt(5);
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(list)->child(5);
        ASSERT_NE(element, nullptr);
        const QString name = element->text(QAccessible::Name);
        ASSERT_EQ(name, QStringLiteral("Country %1").arg(id));
        // The id allows a lookup after the update that yields null if the element was destroyed,
        // so the old pointer is compared before it is used.
        const QAccessible::Id elementId = QAccessible::uniqueId(element);

        // Created after the arrow keys, so the focus events they caused are not in the log.
        test::AccessibleEventLog log;
        // Servers further down turn out faster and move above it.
        for (int i = 0; i < c.results; ++i)
            live[60 - i] = 1 + i;
        in.pingsRevision = 2;
        view->setInput(in);
        // One result puts server 60 at 1 ms on top and moves server 6 from row 5 to row 6. Forty
        // results give servers 60 down to 21 latencies of 1 to 40 ms, all faster than 106, and
        // move it to row 45.
        ASSERT_EQ(view->rowOf(id), 5 + c.results);
        EXPECT_EQ(list->currentIndex(), view->rowOf(id));
        ASSERT_EQ(QAccessible::accessibleInterface(elementId), element) << "the element is still there";
        EXPECT_EQ(element->text(QAccessible::Name), name);
        // The focus belongs to the server and not to the row number, so the same element is
        // focused at its new index.
        EXPECT_TRUE(element->state().focused);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->focusChild(), element);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->indexOfChild(element), view->rowOf(id));
        for (const test::AccessibleEventLog::Entry &focus : log.ofType(QAccessible::Focus))
            EXPECT_EQ(focus.name, name) << "no other server is announced as focused";

        // The first round leaves its server in this list, so it is emptied before Enter is
        // pressed.
        selected.clear();
        test::keyPress(list, Qt::Key_Return);
        EXPECT_EQ(selected, QList<qint64>{id});
        // The layer is removed so that the next round's drawer is the one that gets the focus and
        // the keys.
        root->overlays()->removeLayer(view);
    }
}

// In Persian the list runs right to left while each row is painted left to right, with its star
// on the right: Right reaches the star and Left comes back.
TEST_F(Drawer, InPersianRightReachesTheStarPaintedOnTheRight) {
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    // The drawer is opened before the language changes, so this also covers a switch that reaches
    // an open view.
    LocationsView *view = open(sample());
    test::waitFor(ThemeScope::localeOf(root.get())->setLocale(QStringLiteral("fa")));
    QCoreApplication::processEvents();
    VirtualList *list = view->list();
    ASSERT_EQ(list->layoutDirection(), Qt::RightToLeft);
    const QRect row = list->itemRect(0);
    // Confirms that the row is not mirrored: the star lies right of the centre although the list's
    // layout runs right to left.
    ASSERT_GT(ServerListItem::starRect(row).center().x(), row.center().x());
    list->setFocus(Qt::TabFocusReason);
    test::keyPress(list, Qt::Key_Home);
    // If the keys were mirrored with the layout, Left would be the key that moves on to the star.
    test::keyPress(list, Qt::Key_Left);
    EXPECT_EQ(list->currentPart(), 0) << "nothing lies to the left of the row";
    test::keyPress(list, Qt::Key_Right);
    // Part 0 is the row itself and part 1 its star, which is also the row's accessible child 0.
    EXPECT_EQ(list->currentPart(), 1);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(list)->child(0)->child(0)->state().focused);
    test::keyPress(list, Qt::Key_Left);
    EXPECT_EQ(list->currentPart(), 0);
    // Back to English, the language in which the other drawer tests expect their texts.
    test::waitFor(ThemeScope::localeOf(root.get())->setLocale(QStringLiteral("en")));
}
