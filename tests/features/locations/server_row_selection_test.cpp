/*
 * Moves the selection in an open locations drawer from one server to another and samples rendered
 * pixels to see the look fade across. The fixture starts a local service and shows the whole app;
 * the test adds a drawer of three servers as an overlay and then hands it a new selection through
 * setInput. It finds the fade by name, sets it by hand to 0, 75 and 150 ms, and compares the rows
 * with colours grabbed before the change.
 */
#include "app/zelmo_vpn_app.h"
#include "features/home/widgets/locations_view.h"
#include "local_service/local_service.h"
#include "support/app/fake_host.h"
#include "support/app/shown_app.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/virtual_list.h"
#include "ui/widgets/window_chrome.h"

#include <QImage>
#include <QVariantAnimation>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

Server server(qint64 id, const char *country, const char *code) {
    Server s;
    s.id = id;
    s.country = QString::fromUtf8(country);
    s.countryCode = QString::fromLatin1(code);
    return s;
}

// Sums the three channel differences, so the result runs from 0 to 765; alpha is left out.
int distance(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class ServerRowSelection : public ::testing::Test {
protected:
    void SetUp() override {
        // The service has to run before its address goes into the environment, and both variables
        // have to be set before the app is shown.
        service.start();
        qputenv("ZELMO_FLAG_IMAGES_URL", (service.baseUrl().toString() + QStringLiteral("/flags")).toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        root = test::showLoadedApp();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        root.reset();
        qunsetenv("ZELMO_FLAG_IMAGES_URL");
        qunsetenv("ZELMO_TEST_CA_FILE");
    }

    FakeHost host;
    LocalService service;
    test::WindowChromeOn chrome;
    std::unique_ptr<ZelmoVpnApp> root;
};

// A server picked elsewhere while the drawer is open: its row takes the selected look over 150 ms
// as the row of the server left loses it.
TEST_F(ServerRowSelection, TheSelectedLookMovesFromRowToRowOver150Ms) {
    LocationsInput input;
    input.servers = {server(1, "Germany", "de"), server(2, "Netherlands", "nl"), server(3, "Finland", "fi")};
    input.selected = input.servers[0];
    LocationsActions actions;
    actions.close = [] {};
    auto *view = new LocationsView(input, actions);
    root->overlays()->addLayer(view);
    VirtualList *list = view->list();
    // A point of the accent bar on the row's leading edge.
    const auto bar = [&](qint64 id) {
        const QRect row = list->itemRect(view->rowOf(id));
        return list->viewport()->grab().toImage().pixelColor(row.left() + 3, row.center().y());
    };
    const QColor selected = bar(1);
    const QColor plain = bar(2);
    // An even blend of two colours just over 60 apart lies about 30 from each, which leaves room
    // for the limit of 20 used at mid-fade.
    ASSERT_GT(distance(selected, plain), 60);

    input.selected = input.servers[1];
    view->setInput(input);
    auto *fade = view->findChild<QVariantAnimation *>(QStringLiteral("locations-selection-fade"));
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->duration(), 150);
    // Paused and set by hand, the animation shows exact moments however slow the machine is.
    fade->pause();
    fade->setCurrentTime(0);
    EXPECT_EQ(bar(2), plain) << "it starts from the old look";
    EXPECT_EQ(bar(1), selected);
    fade->setCurrentTime(75);
    EXPECT_DOUBLE_EQ(view->selectionAmount(1) + view->selectionAmount(2), 1.0);
    for (const qint64 id : {1, 2}) {
        EXPECT_GT(distance(bar(id), plain), 20) << id;
        EXPECT_GT(distance(bar(id), selected), 20) << id;
    }
    EXPECT_EQ(bar(3), plain) << "no other row takes part";
    fade->setCurrentTime(150);
    EXPECT_EQ(bar(2), selected);
    EXPECT_EQ(bar(1), plain);
    EXPECT_DOUBLE_EQ(view->selectionAmount(2), 1.0);
    EXPECT_DOUBLE_EQ(view->selectionAmount(1), 0.0);
}

} // namespace
