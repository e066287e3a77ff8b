#include "app/app_colors.h"
#include "app/app_fonts.h"
#include "app/zelmo_vpn_app.h"
#include "core/widgets/action_button.h"
#include "core/widgets/overlay_host.h"
#include "core/widgets/square_close_button.h"
#include "core/widgets/window_chrome.h"
#include "features/home/widgets/flag_image.h"
#include "features/home/widgets/locations_view.h"
#include "features/home/widgets/server_list_item.h"
#include "local_service/local_service.h"
#include "support/app/fake_host.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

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

QList<qint64> ids(const QList<Server> &servers) {
    QList<qint64> result;
    for (const Server &s : servers)
        result.append(s.id);
    return result;
}

LocationsInput sample() {
    LocationsInput in;
    in.servers = {server(1, "Germany", "de", "Frankfurt 1", "Frankfurt"), server(2, "Netherlands", "nl"),
                  server(3, "Finland", "fi", "Germany Edge", "Germantown"), server(4, "Turkey", "tr"),
                  server(5, "United Arab Emirates", "ae")};
    in.pings = {{1, 80}, {2, std::nullopt}, {4, 35}, {5, 120}};
    in.favourites = {4};
    return in;
}

} // namespace

TEST(LocationsFilter, FavouritesQueryAndFastestFirst) {
    const LocationsInput in = sample();
    EXPECT_EQ(ids(LocationsView::filtered(in, {}, false, false)), (QList<qint64>{1, 2, 3, 4, 5}));
    // Only the country is searched, in any case; the name and the city do not count.
    EXPECT_EQ(ids(LocationsView::filtered(in, QStringLiteral("GER"), false, false)), (QList<qint64>{1}));
    EXPECT_EQ(ids(LocationsView::filtered(in, QStringLiteral("united a"), false, false)), (QList<qint64>{5}));
    EXPECT_TRUE(LocationsView::filtered(in, QStringLiteral(" germany"), false, false).isEmpty())
        << "spaces count";
    EXPECT_EQ(ids(LocationsView::filtered(in, {}, true, false)), (QList<qint64>{4}));
    // Measured servers by latency first, then the timed-out and the never measured ones.
    const QList<qint64> fastest = ids(LocationsView::filtered(in, {}, false, true));
    EXPECT_EQ(fastest.mid(0, 3), (QList<qint64>{4, 1, 5}));
    EXPECT_EQ(QSet<qint64>(fastest.begin() + 3, fastest.end()), (QSet<qint64>{2, 3}));
}

TEST(LocationsFilter, ActivityTimesAndProgressLabels) {
    const QDateTime now = QDateTime::currentDateTime();
    const auto at = [](const QDateTime &t) {
        return DateTime::fromMillisecondsSinceEpoch(t.toMSecsSinceEpoch());
    };
    EXPECT_EQ(LocationsView::formatActivityTime(std::nullopt, "en", now), "Never");
    EXPECT_EQ(LocationsView::formatActivityTime(std::nullopt, "fa", now),
              QString::fromUtf16(u"هنوز انجام نشده"));
    const QDateTime earlier = now.time() > QTime(0, 5) ? now.addSecs(-60) : now;
    EXPECT_EQ(LocationsView::formatActivityTime(at(earlier), "en", now),
              earlier.toString(QStringLiteral("HH:mm")));
    const QDateTime yesterday = now.addDays(-1);
    EXPECT_EQ(LocationsView::formatActivityTime(at(yesterday), "en", now),
              yesterday.toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    EXPECT_TRUE(LocationsView::formatActivityTime(at(yesterday), "fa", now)
                    .contains(QChar(0x06F0 + yesterday.date().day() % 10)));

    LocationsInput in;
    in.checking = true;
    EXPECT_EQ(LocationsView::progressLabel(in, "en"), "Preparing ping test...");
    in.checkTotal = 12;
    in.progressPosition = 15;
    EXPECT_EQ(LocationsView::progressLabel(in, "en"), "12 of 12 servers");
    in.progressPosition = 3;
    EXPECT_EQ(LocationsView::progressLabel(in, "fa"), QString::fromUtf16(u"3 از 12 سرور"));
    in.stopping = true;
    EXPECT_EQ(LocationsView::progressLabel(in, "en"), "Stopping...");
}

TEST(ServerRow, PingLabelAndFlagEmoji) {
    ServerListItem::Input row;
    row.server = server(1, "Germany", "de");
    EXPECT_TRUE(ServerListItem::pingSpins(row)) << "never measured";
    row.measured = true;
    EXPECT_EQ(ServerListItem::pingText(row), "Timeout");
    row.latency = 42;
    EXPECT_EQ(ServerListItem::pingText(row), "42 ms");
    row.measuring = true;
    EXPECT_TRUE(ServerListItem::pingSpins(row)) << "an older latency does not show while measuring";

    EXPECT_EQ(toFlagEmoji(QStringLiteral("de")), QString::fromUcs4(U"\U0001F1E9\U0001F1EA"));
    EXPECT_EQ(toFlagEmoji(QStringLiteral("xx")), QString::fromUcs4(U"\U0001F1FD\U0001F1FD"));
    EXPECT_EQ(toFlagEmoji(QString()), QString::fromUcs4(U"\U0001F310"));
    EXPECT_EQ(toFlagEmoji(QStringLiteral("deu")), "deu");
    const QString flag = QString::fromUcs4(U"\U0001F1E9\U0001F1EA");
    EXPECT_EQ(toFlagEmoji(flag), flag);

    // Only two letters are ever requested; the code must not shape the request path.
    EXPECT_TRUE(FlagImage::pictureAddress(QStringLiteral("DE")).endsWith(QStringLiteral("/w80/de.png")));
    for (const char *code : {"xx", "", "deu", "../a", "d1", "%2e"})
        EXPECT_TRUE(FlagImage::pictureAddress(QString::fromLatin1(code)).isEmpty()) << code;
}

namespace {

class Drawer : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_FLAG_IMAGES_URL", (service.baseUrl().toString() + QStringLiteral("/flags")).toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        setWindowChromeActive(true);
        root = std::make_unique<ZelmoVpnApp>();
        root->resize(1200, 720);
        root->show();
        ASSERT_TRUE(test::waitUntil([&] { return root->loaded(); }, 10000));
    }
    void TearDown() override {
        root.reset();
        setWindowChromeActive(false);
        qunsetenv("ZELMO_FLAG_IMAGES_URL");
        qunsetenv("ZELMO_TEST_CA_FILE");
    }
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
    static void tap(QWidget *w, QPoint at = {-1, -1}) {
        QTest::mouseClick(w, Qt::LeftButton, {}, at == QPoint(-1, -1) ? w->rect().center() : at);
    }

    FakeHost host;
    LocalService service;
    std::unique_ptr<ZelmoVpnApp> root;
    LocationsActions actions;
    QList<qint64> selected, toggled;
    int quick = 0, updates = 0, checks = 0, cancels = 0;
    bool closed = false;
};

} // namespace

TEST_F(Drawer, RowsSelectAndStarAndTheDrawerStaysOpen) {
    const int depth = WindowChrome::suppressCaptionDepth();
    LocationsView *view = open(sample());
    EXPECT_EQ(WindowChrome::suppressCaptionDepth(), depth + 1);
    ASSERT_EQ(view->rows().size(), 5);
    ServerListItem *row = view->rows()[1];
    tap(row, row->starRect().center());
    tap(row);
    tap(view->quickConnectButton());
    EXPECT_EQ(toggled, QList<qint64>{2});
    EXPECT_EQ(selected, QList<qint64>{2});
    EXPECT_EQ(quick, 1);
    EXPECT_FALSE(closed);
    tap(view, QPoint(50, 300));
    EXPECT_TRUE(test::waitUntil([&] { return closed; }, 2000)) << "a tap on the dimmed layer closes it";
    root->overlays()->removeLayer(view);
    EXPECT_TRUE(test::waitUntil([&] { return WindowChrome::suppressCaptionDepth() == depth; }, 2000));
}

TEST_F(Drawer, SearchTabsAndEmptyTexts) {
    LocationsView *view = open(sample());
    QTest::keyClicks(view->searchField(), QStringLiteral("fin"));
    ASSERT_EQ(view->rows().size(), 1);
    EXPECT_EQ(view->rows()[0]->input().server.id, 3);
    QTest::keyClicks(view->searchField(), QStringLiteral("zz"));
    EXPECT_TRUE(view->rows().isEmpty());
    EXPECT_EQ(view->emptyText(), "No servers found");
    view->searchField()->clear();
    LocationsInput noFavourites = sample();
    noFavourites.favourites.clear();
    view->setInput(noFavourites);
    view->setFavouritesOnly(true);
    EXPECT_EQ(view->emptyText(), "No favorites yet");
    LocationsInput loading = noFavourites;
    loading.loading = true;
    view->setInput(loading);
    EXPECT_TRUE(view->emptyText().isEmpty()) << "a spinner while loading";
}

TEST_F(Drawer, TheTabsGlideToTheirNewLookOver140Ms) {
    LocationsView *view = open(sample());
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
    const auto favouritesBorder = [&] { return tabs->grab().toImage().pixelColor(favouritesLeft + 24, 0); };
    const QColor outline = AppPalette::current().outline;
    const QColor accent = accentRed();
    EXPECT_EQ(favouritesBorder(), outline);

    view->setFavouritesOnly(true);
    glide->pause();
    glide->setCurrentTime(0);
    EXPECT_EQ(favouritesBorder(), outline) << "it starts from the old look";
    glide->setCurrentTime(70);
    const QColor halfway = favouritesBorder();
    EXPECT_GT(halfway.red(), outline.red() + 30);
    EXPECT_LT(halfway.red(), accent.red() - 30);
    glide->setCurrentTime(140);
    EXPECT_EQ(favouritesBorder(), accent);
    glide->stop();
    EXPECT_EQ(favouritesBorder(), accent) << "and keeps the new look";
}

TEST_F(Drawer, ActionButtonsFollowTheRunningOperation) {
    LocationsInput in = sample();
    in.updatingServices = true;
    LocationsView *view = open(in);
    EXPECT_TRUE(view->updateButton()->spinning());
    EXPECT_TRUE(view->pingButton()->greyed());
    tap(view->updateButton());
    tap(view->pingButton());
    EXPECT_EQ(updates + checks, 0) << "no taps while either runs";

    in.updatingServices = false;
    in.checking = true;
    in.stopping = true;
    view->setInput(in);
    EXPECT_TRUE(view->pingButton()->spinning());
    EXPECT_FALSE(view->cancelButton()->isEnabled()) << "stopping: Cancel is disabled";
    in.stopping = false;
    view->setInput(in);
    tap(view->cancelButton());
    EXPECT_EQ(cancels, 1);

    in.checking = false;
    view->setInput(in);
    tap(view->pingButton());
    tap(view->updateButton());
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(updates, 1);
}

TEST_F(Drawer, FlagsDownloadFromTheServiceAndFallBack) {
    FlagImage de(QStringLiteral("DE"), 32);
    FlagImage unknown(QStringLiteral("zz"), 32);
    FlagImage none(QStringLiteral("xx"), 32);
    EXPECT_EQ(none.shown(), FlagImage::Shown::fallback);
    EXPECT_TRUE(test::waitUntil([&] { return de.shown() == FlagImage::Shown::picture; }, 30000));
    EXPECT_TRUE(test::waitUntil([&] { return unknown.shown() == FlagImage::Shown::fallback; }, 30000));
    EXPECT_EQ(service.requestsTo(QStringLiteral("/flags/w80/de.png")).size(), 1);
    FlagImage again(QStringLiteral("de"), 34);
    EXPECT_EQ(again.shown(), FlagImage::Shown::picture) << "one download serves every flag of the code";
    EXPECT_EQ(service.requestsTo(QStringLiteral("/flags/w80/de.png")).size(), 1);
}
