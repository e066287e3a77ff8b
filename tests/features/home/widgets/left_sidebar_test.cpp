/*
 * Checks LeftSidebar at three levels. The text it shows is tested through static functions fed
 * with hand-built profiles and a fixed current time, so no widget or clock is involved. Its rows
 * are tested by clicking them and recording what the callbacks receive, then feeding new input and
 * clicking again. Its look is tested by grabbing pictures and reading pixels: the chevron's
 * direction from the shape of its ink, and the selection fade from one point of the accent bar
 * while the animations are paused at chosen times.
 */
#include "features/home/widgets/left_sidebar.h"

#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "ui/app_fonts.h"
#include "ui/theme_scope.h"

#include <QTest>
#include <QVariantAnimation>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// An hour in microseconds, the unit addMicroseconds takes. The LL matters: 3,600,000,000 does not
// fit a 32-bit int.
constexpr qint64 kHour = 3600LL * 1000 * 1000;
// A fixed present, so the days left come out the same whenever the tests run.
const DateTime kNow = DateTime::fromMillisecondsSinceEpoch(1'800'000'000'000, true);

// Builds a profile whose plan ends the given hours after kNow; a negative number puts the end in
// the past, and nullopt leaves planExpiresAt unset.
UserProfile profile(double used, double total, std::optional<qint64> expiresInHours) {
    UserProfile p;
    p.email = QStringLiteral("sara@zelmo.test");
    p.trafficUsedGb = used;
    p.trafficTotalGb = total;
    if (expiresInHours)
        p.planExpiresAt = kNow.addMicroseconds(*expiresInHours * kHour);
    return p;
}

// Whether the chevron drawn in the box points right: its apex is the ink that reaches furthest
// right, on the middle row of the ink, while a chevron pointing left reaches furthest right at its
// top and bottom.
bool chevronPointsRight(const QImage &image, const QRect &box) {
    // Ink is what differs clearly from the row's background at the box's corner.
    const QColor background = image.pixelColor(box.topLeft());
    // The four channel differences are summed and must pass 90, so faint antialiased edges do not
    // count as ink.
    const auto isInk = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                   std::abs(c.blue() - background.blue()) + std::abs(c.alpha() - background.alpha()) >
               90;
    };
    // Returns -1 for a row without ink, which also serves as the test for an empty row below.
    const auto rightmostInk = [&](int y) {
        int right = -1;
        for (int x = box.left(); x <= box.right(); ++x)
            if (isInk(x, y))
                right = x;
        return right;
    };
    // The first and last rows with ink; both stay -1 when the box is blank, and the answer is then
    // false.
    int top = -1;
    int bottom = -1;
    for (int y = box.top(); y <= box.bottom(); ++y)
        if (rightmostInk(y) >= 0) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    if (top < 0)
        return false;
    // With ink on rows 4 to 12, row 8 must reach more than 2 pixels further right than row 4. The
    // margin keeps a straight upright stroke from passing as a chevron.
    return rightmostInk((top + bottom) / 2) > rightmostInk(top) + 2;
}

} // namespace

// A terabyte is 1000 GB here, so 1500 reads 1.5 TB while 999.9 stays in GB. Whole numbers lose
// their decimal: 2000 gives 2 TB, not 2.0 TB.
TEST(LeftSidebar, FormatsGigabytesAndTerabytes) {
    const struct {
        double gb;
        const char *text;
    } cases[] = {{50, "50 GB"},  {50.5, "50.5 GB"},   {1500, "1.5 TB"},
                 {2000, "2 TB"}, {999.9, "999.9 GB"}, {0, "0 GB"}};
    for (const auto &c : cases)
        EXPECT_EQ(LeftSidebar::_formatGb(c.gb), c.text) << c.gb;
}

// Days are counted whole: 49 hours give 2 days, while 10 hours, less than one day, already read as
// expired. Without an end date the plan is unlimited. A total of 0 or below means no traffic
// limit, hence no fraction and an empty line. Use above the total is capped, so 1600 of 1500 GB
// gives 1.0 and 100%, and 25 of 50.5 GB, about 49.5%, is rounded to 50%.
TEST(LeftSidebar, PlanBoxHeadAndTrafficLine) {
    const struct {
        UserProfile profile;
        const char *head;
        bool expired;
        std::optional<double> fraction;
        const char *traffic;
    } cases[] = {
        {profile(0, 0, std::nullopt), "Unlimited", false, std::nullopt, ""},
        {profile(0, 0, 10), "Expired", true, std::nullopt, ""},
        {profile(0, 0, -30), "Expired", true, std::nullopt, ""},
        {profile(0, 0, 49), "2 days left", false, std::nullopt, ""},
        {profile(1600, 1500, std::nullopt), "Unlimited · 100%", false, 1.0, "100% of 1.5 TB used"},
        {profile(25, 50.5, 72), "3 days left · 50%", false, 25 / 50.5, "50% of 50.5 GB used"},
        {profile(5, -1, std::nullopt), "Unlimited", false, std::nullopt, ""},
    };
    for (const auto &c : cases) {
        const PlanSummary plan = LeftSidebar::planSummary(c.profile, kNow, false);
        EXPECT_EQ(plan.head, c.head);
        EXPECT_EQ(plan.expired, c.expired);
        EXPECT_EQ(plan.fraction, c.fraction);
        EXPECT_EQ(plan.trafficLine, c.traffic);
    }
    // The last argument switches the line to Persian; the amount keeps its Latin digits and unit.
    EXPECT_EQ(LeftSidebar::planSummary(profile(1600, 1500, std::nullopt), kNow, true).trafficLine,
              QString::fromUtf16(u"100٪ از 1.5 TB مصرف شده"));
}

// The order of preference, tested from the bottom up: no profile gives the fixed name, then the
// part of the email before the @, the whole email if it has none, and a username above them all.
TEST(LeftSidebar, DisplayNameFallsBackToTheEmailAndThenZelmo) {
    EXPECT_EQ(LeftSidebar::displayName(std::nullopt), "zelmo");
    UserProfile p = profile(0, 0, std::nullopt);
    EXPECT_EQ(LeftSidebar::displayName(p), "sara");
    p.email = QStringLiteral("no-at-sign");
    EXPECT_EQ(LeftSidebar::displayName(p), "no-at-sign");
    p.username = QStringLiteral("sara_r");
    EXPECT_EQ(LeftSidebar::displayName(p), "sara_r");
}

// Seven rows but six destinations: the row at index 3 is the kill switch, which reports through
// its own callback and must not navigate.
TEST(LeftSidebar, RowsNavigateAndTheKillSwitchRowAsksForTheOppositeFlag) {
    std::vector<NavDestination> navigated;
    std::vector<bool> killSwitch;
    int signOuts = 0;
    LeftSidebar sidebar(
        {std::nullopt, NavDestination::locations, true}, [&](NavDestination d) { navigated.push_back(d); },
        [&] { ++signOuts; }, [&](bool v) { killSwitch.push_back(v); });
    sidebar.resize(LeftSidebar::kWidth, 720);
    sidebar.show();
    // Fatal on failure, since the lines below index into the rows.
    ASSERT_EQ(sidebar.rows().size(), 7);
    EXPECT_EQ(sidebar.rows()[0]->label(), "Dashboard");
    EXPECT_TRUE(sidebar.rows()[1]->selected());
    EXPECT_FALSE(sidebar.rows()[0]->selected());
    EXPECT_EQ(sidebar.rows()[3]->toggle(), std::optional<bool>(true));
    // Without a profile there is no plan to show, so the box stays hidden until setInput brings
    // one.
    EXPECT_FALSE(sidebar.planBox()->isVisible());

    for (SidebarRow *row : sidebar.rows())
        QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(navigated,
              (std::vector<NavDestination>{NavDestination::dashboard, NavDestination::locations,
                                           NavDestination::splitTunnel, NavDestination::tools,
                                           NavDestination::notifications, NavDestination::settings}));
    // The switch was given as on, so its single click asks for off.
    EXPECT_EQ(killSwitch, std::vector<bool>{false});

    QTest::mouseClick(sidebar.userRow(), Qt::LeftButton);
    EXPECT_EQ(navigated.back(), NavDestination::account);
    QTest::mouseClick(sidebar.logOutButton(), Qt::LeftButton);
    EXPECT_EQ(signOuts, 1);

    // The kill-switch row never takes the selected look, even with the dashboard selected.
    sidebar.setInput({profile(1, 10, std::nullopt), NavDestination::dashboard, false});
    EXPECT_FALSE(sidebar.rows()[3]->selected());
    EXPECT_TRUE(sidebar.rows()[0]->selected());
    EXPECT_TRUE(sidebar.planBox()->isVisible());
    // The new input says off, so the same row now asks for on: the flag comes from the latest
    // input, not from the earlier click.
    QTest::mouseClick(sidebar.rows()[3], Qt::LeftButton);
    EXPECT_EQ(killSwitch.back(), true);
}

TEST(LeftSidebar, TheUserRowsChevronPointsRightInBothLanguages) {
    // Both controllers are declared before the scope that points to them, so they are destroyed
    // after it.
    ThemeController theme;
    LocaleController locale;
    ThemeScope scope(&theme, &locale);
    // The root's direction: left to right in both languages.
    scope.setLayoutDirection(Qt::LeftToRight);
    scope.resize(LeftSidebar::kWidth, 720);
    // The scope is the parent and deletes the sidebar.
    auto *sidebar = new LeftSidebar({}, {}, {}, {}, &scope);
    sidebar->resize(LeftSidebar::kWidth, 720);
    scope.setAttribute(Qt::WA_DontShowOnScreen);
    scope.show();
    for (const char *language : {"en", "fa"}) {
        // The change of language is waited for, so the picture below is taken in the new language.
        test::waitFor(locale.setLocale(QString::fromLatin1(language)));
        QWidget *row = sidebar->userRow();
        const QImage image = row->grab().toImage();
        // The chevron's 16-pixel box at the row's end, as the row draws it.
        const QRect box(row->width() - 24, row->height() / 2 - 8, 16, 16);
        EXPECT_TRUE(chevronPointsRight(image, box)) << language;
    }
    test::waitFor(locale.setLocale(QStringLiteral("en")));
}

namespace {

// Sum of the red, green and blue differences, from 0 to 765; alpha is left out.
int distance(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

// The selected look moves over 150 ms: the row left fades out as the row reached fades in.
TEST(LeftSidebar, TheSelectionFadesFromRowToRowOver150Ms) {
    LeftSidebar sidebar(
        {std::nullopt, NavDestination::dashboard, false}, [](NavDestination) {}, [] {}, [](bool) {});
    sidebar.resize(LeftSidebar::kWidth, 720);
    sidebar.show();
    SidebarRow *left = sidebar.rows()[0];
    SidebarRow *reached = sidebar.rows()[1];
    // A point of the accent bar on the row's leading edge.
    const auto bar = [&](SidebarRow *row) {
        // The whole sidebar is grabbed, so the row's point has to be mapped into the sidebar's
        // coordinates first.
        return sidebar.grab().toImage().pixelColor(row->mapTo(&sidebar, QPoint(1, row->height() / 2)));
    };
    const QColor selected = bar(left);
    const QColor plain = bar(reached);
    // The two looks must lie far enough apart for the halfway check: at a distance of 90 the
    // midpoint is about 45 from each, above the 30 asked for below.
    ASSERT_GT(distance(selected, plain), 90);

    sidebar.setInput({std::nullopt, NavDestination::locations, false});
    EXPECT_TRUE(reached->selected()) << "the state itself changes at once";
    auto *fadeIn = reached->findChild<QVariantAnimation *>(QStringLiteral("sidebar-row-selection-fade"));
    auto *fadeOut = left->findChild<QVariantAnimation *>(QStringLiteral("sidebar-row-selection-fade"));
    ASSERT_NE(fadeIn, nullptr);
    ASSERT_NE(fadeOut, nullptr);
    EXPECT_EQ(fadeIn->duration(), 150);
    // Pausing first stops the fades from running on by themselves, so each picture shows an exact
    // moment however slow the machine is.
    const auto at = [&](int ms) {
        for (QVariantAnimation *fade : {fadeIn, fadeOut}) {
            fade->pause();
            fade->setCurrentTime(ms);
        }
    };
    // At the start both rows must still show their old looks, or the change would jump.
    at(0);
    EXPECT_EQ(bar(reached), plain);
    EXPECT_EQ(bar(left), selected);
    at(75);
    for (SidebarRow *row : {left, reached}) {
        EXPECT_GT(distance(bar(row), plain), 30);
        EXPECT_GT(distance(bar(row), selected), 30);
    }
    at(150);
    EXPECT_EQ(bar(reached), selected);
    EXPECT_EQ(bar(left), plain);
    // Stopping a fade must leave the row in its final look, not send it back to the old one.
    fadeIn->stop();
    fadeOut->stop();
    EXPECT_EQ(bar(reached), selected);
}
