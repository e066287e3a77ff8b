/*
 * Drives ConnectionCard from outside: tables check its two label functions, and the other tests
 * build a card, hand it a state through setInput and read back texts, button, menu and pixels.
 * Callbacks given to the constructor bump local counters, which show whether a click or a menu
 * entry got through. The repaint tests first let pending paints run out, then install an event
 * filter or reset its record, so that what is recorded afterwards belongs to the step under test.
 * The image tests render the card twice and compare the pixels.
 */
#include "features/home/widgets/connection_card.h"

#include "support/qstring_printer.h"
#include "support/wait_until.h"
#include "ui/widgets/spinner_patch.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Everything but the city is fixed, so a difference between two results comes from the city;
// std::nullopt stands for a server without one.
Server server(std::optional<QString> city) {
    Server s;
    s.id = 7;
    s.country = QStringLiteral("Germany");
    s.countryCode = QStringLiteral("de");
    s.city = std::move(city);
    return s;
}

// Looks an entry up by the data it carries rather than by its visible text, so wording and
// language don't matter. Gives nullptr when no entry matches, which a caller has to rule out
// before using the result.
QAction *entry(QMenu *menu, const char *value) {
    for (QAction *action : menu->actions())
        if (action->data().toString() == QLatin1String(value))
            return action;
    return nullptr;
}

} // namespace

// A percentage needs a fraction: 0.456 is 45.6 percent and shows as 46, while "downloading"
// without one reads as preparing. No progress at all gives the plain connecting text. The Persian
// line keeps the digits 46 and changes the percent sign.
TEST(ConnectionCard, BusyLabelFollowsTheEngineProgress) {
    const struct {
        std::optional<SingboxProgress> progress;
        const char *en;
        const char16_t *fa;
    } cases[] = {
        {std::nullopt, "Connecting...", u"در حال اتصال..."},
        {SingboxProgress{0.456, QStringLiteral("downloading")}, "Downloading VPN engine… 46%",
         u"در حال دانلود هسته VPN… 46٪"},
        {SingboxProgress{std::nullopt, QStringLiteral("downloading")}, "Preparing VPN engine",
         u"آماده‌سازی هسته VPN"},
        {SingboxProgress{std::nullopt, QStringLiteral("extracting")}, "Extracting VPN engine…",
         u"در حال استخراج هسته VPN…"},
        {SingboxProgress{std::nullopt, QStringLiteral("checking-version")}, "Preparing VPN engine",
         u"آماده‌سازی هسته VPN"},
        {SingboxProgress{std::nullopt, QStringLiteral("ready")}, "Preparing VPN engine",
         u"آماده‌سازی هسته VPN"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ConnectionCard::_busyLabel(c.progress, false), QString::fromUtf8(c.en));
        EXPECT_EQ(ConnectionCard::_busyLabel(c.progress, true), QString::fromUtf16(c.fa));
    }
}

// The server's own city comes first, trimmed. "12345" counts as a number and gives way to the
// fallback, but "123456" is one digit longer and stays. A numbered fallback doesn't help either:
// "123" with "#44" ends as a dash. Without a fallback "#1" is shown as it is.
TEST(ConnectionCard, CityRuleTrimsAndSkipsNumberedCities) {
    const struct {
        std::optional<QString> own;
        std::optional<QString> fallback;
        const char *shown;
    } cases[] = {
        {QStringLiteral("  Berlin "), QStringLiteral("Hamburg"), "Berlin"},
        {QStringLiteral("#12"), QStringLiteral("Hamburg"), "Hamburg"},
        {QStringLiteral("12345"), QStringLiteral(" Munich "), "Munich"},
        {QStringLiteral("123"), QStringLiteral("#44"), "—"},
        {std::nullopt, std::nullopt, "—"},
        {QStringLiteral("   "), std::nullopt, "—"},
        {QStringLiteral("123456"), QStringLiteral("Hamburg"), "123456"},
        {QStringLiteral("#1"), std::nullopt, "#1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConnectionCard::_cityLabel(server(c.own), c.fallback), QString::fromUtf8(c.shown));
    // Without a server the fallback city still shows.
    EXPECT_EQ(ConnectionCard::_cityLabel(std::nullopt, QStringLiteral("Paris")), "Paris");
}

TEST(ConnectionCard, StatusButtonAndFieldsFollowTheInput) {
    // Declared before the card because the callback holds it by reference, so it outlives the
    // card.
    int connects = 0;
    ConnectionCard card({}, [&] { ++connects; }, {});
    card.resize(960, 84);
    card.show();
    // Read before any setInput call, so these are the texts of a card that has had no input.
    EXPECT_EQ(card.countryText(), "No server selected");
    EXPECT_EQ(card.statusText(), "Not secure");
    EXPECT_EQ(card.buttonLabel(), "Connect");

    const struct {
        VpnStatus status;
        const char *line;
        const char *button;
        bool spins;
    } cases[] = {
        {VpnStatus::disconnected, "Not secure", "Connect", false},
        {VpnStatus::error, "Not secure", "Connect", false},
        {VpnStatus::connecting, "Connecting...", "Disconnect", true},
        {VpnStatus::connected, "Protected", "Disconnect", false},
    };
    for (const auto &c : cases) {
        card.setInput({c.status, server(QStringLiteral("Berlin")), QStringLiteral("10.0.0.9"), {}, {}});
        // The name is wrapped in the Unicode marks U+2068 and U+2069, which isolate its writing
        // direction from the text around it. Comparing with a bare "Germany" would fail.
        EXPECT_EQ(card.countryText(), QString::fromUtf16(u"\u2068Germany\u2069"));
        EXPECT_EQ(card.statusText(), c.line);
        EXPECT_EQ(card.buttonLabel(), c.button);
        EXPECT_EQ(card.buttonSpins(), c.spins);
        // The button never disables: a tap always reaches the home screen.
        const int before = connects;
        // The click is delivered before the call returns, so the counter can be read at once,
        // without running the event loop.
        QTest::mouseClick(card.connectButton(), Qt::LeftButton);
        EXPECT_EQ(connects, before + 1);
    }
}

TEST(ConnectionCard, CopyIsOfferedOnlyForAKnownAddressAndCopiesItUnchanged) {
    int locations = 0;
    ConnectionCard card({}, {}, [&] { ++locations; });
    for (const char *unknown : {"—", ""}) {
        card.setInput({VpnStatus::disconnected, std::nullopt, QString::fromUtf8(unknown), {}, {}});
        EXPECT_EQ(card.ipText(), "—");
        // Built anew after setInput, so the entries reflect the input just given; the unique_ptr
        // deletes the menu at the end of the round.
        std::unique_ptr<QMenu> menu(card.buildMenu());
        ASSERT_NE(entry(menu.get(), "copy"), nullptr);
        EXPECT_FALSE(entry(menu.get(), "copy")->isEnabled());
        EXPECT_TRUE(entry(menu.get(), "locations")->isEnabled());
    }
    // A known text goes in first, so the later check can't pass on something the clipboard already
    // held.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // The text is no IP address on purpose: copying is offered for it all the same, and it must
    // arrive unaltered.
    card.setInput({VpnStatus::connected, std::nullopt, QStringLiteral("not an address"), {}, {}});
    std::unique_ptr<QMenu> menu(card.buildMenu());
    ASSERT_TRUE(entry(menu.get(), "copy")->isEnabled());
    entry(menu.get(), "copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "not an address");
    entry(menu.get(), "locations")->trigger();
    EXPECT_EQ(locations, 1);
}

namespace {

// One counter can watch several widgets; their paints add up in the same number.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // False passes the event on, so the watched widget still paints as usual.
        return false;
    }
};

// An update() call merely marks an area and leaves the painting to a posted event, so a count read
// straight after it would come too early. The two posted kinds are delivered first; processEvents
// then handles what is left, including requests that a delayed update has just posted.
void paintNow() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    QCoreApplication::processEvents();
}

} // namespace

// The home screen hands the card its input on every rebuild (each traffic sample): the same input again
// repaints nothing, a changed one repaints the card and tells its accessible texts.
TEST(ConnectionCard, TheSameInputAgainRepaintsNothing) {
    ConnectionCard card({}, {}, {});
    card.resize(960, 84);
    card.show();
    // Gets the first paint of the shown card out of the way before the filters go in.
    paintNow();
    EXPECT_EQ(card.objectName(), "connection-card");
    EXPECT_EQ(card.connectButton()->objectName(), "connect-button");
    EXPECT_EQ(card.accessibleDescription(), "Not secure");
    EXPECT_EQ(card.connectButton()->accessibleName(), "Connect");

    PaintCount count;
    card.installEventFilter(&count);
    card.connectButton()->installEventFilter(&count);
    const ConnectionCardInput connected{
        VpnStatus::connected, server(QStringLiteral("Berlin")), QStringLiteral("10.0.0.9"), {}, {}};
    card.setInput(connected);
    paintNow();
    EXPECT_GE(count.paints, 2) << "the card and its button";
    EXPECT_EQ(card.accessibleName(), "Germany");
    EXPECT_EQ(card.accessibleDescription(), "Protected");
    EXPECT_EQ(card.connectButton()->accessibleName(), "Disconnect");
    EXPECT_EQ(card.connectButton()->accessibleDescription(), "Protected");

    // The flag's picture arrives by itself (here: its fallback, without a flag service).
    test::runFor(300);
    paintNow();
    // Reset after the flag has settled and been painted; a late paint would otherwise be charged
    // to the five repeats below.
    count.paints = 0;
    for (int frame = 0; frame < 5; ++frame) {
        card.setInput(connected);
        // Painting after each repeat gives a wrongly scheduled update the chance to show up in the
        // count.
        paintNow();
    }
    EXPECT_EQ(count.paints, 0);

    // One differing field is enough to make the input a new one.
    ConnectionCardInput otherAddress = connected;
    otherAddress.publicIp = QStringLiteral("10.0.0.10");
    card.setInput(otherAddress);
    paintNow();
    EXPECT_GE(count.paints, 1);
    EXPECT_EQ(card.ipText(), "10.0.0.10");
}

namespace {

// Keeps the bounding box of each paint, in the watched widget's own coordinates; scattered areas
// within one paint merge into a single box.
class PaintAreas : public QObject {
public:
    QList<QRect> areas;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            areas.append(static_cast<QPaintEvent *>(event)->region().boundingRect());
        return false;
    }
};

} // namespace

// While connecting the button's spinner turns sixty times a second: each turn repaints the
// spinner's own patch, not the button or the card beneath it.
TEST(ConnectionCard, ASpinnerTurnRepaintsOnlyTheSpinner) {
    ConnectionCard card({}, {}, {});
    card.resize(960, 84);
    card.show();
    card.setInput({VpnStatus::connecting, server(QStringLiteral("Berlin")), {}, {}, {}});
    test::runFor(300);
    paintNow();
    auto *spinner = card.connectButton()->findChild<SpinnerPatch *>();
    ASSERT_NE(spinner, nullptr);
    ASSERT_TRUE(spinner->isVisible());
    EXPECT_LE(spinner->width(), 24);
    EXPECT_LE(spinner->height(), 24);

    // Separate records tell which of the three widgets was painted. They are attached after the
    // card has settled, so the paints of the status change are not in them.
    PaintAreas turns;
    PaintAreas button;
    PaintAreas behind;
    spinner->installEventFilter(&turns);
    card.connectButton()->installEventFilter(&button);
    card.installEventFilter(&behind);
    test::runFor(300);
    // At sixty turns a second 300 ms would give about 18; three is enough to prove movement on a
    // slow machine.
    EXPECT_GE(turns.areas.size(), 3) << "the spinner turns";
    EXPECT_TRUE(button.areas.isEmpty()) << "the button repaints only beneath its spinner";
    EXPECT_TRUE(behind.areas.isEmpty()) << "the card repaints only beneath its spinner";

    // Beside its arc the patch is the pill: its corners show what the pill shows without it.
    const auto rendered = [&card] {
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so both pictures need the same starting colour to
        // be comparable.
        image.fill(Qt::magenta);
        card.render(&image);
        return image;
    };
    const QImage with = rendered();
    spinner->hide();
    const QImage without = rendered();
    spinner->show();
    // The spinner's geometry is relative to the button, so adding the button's position gives the
    // place in the card's picture.
    const QRect patch = spinner->geometry().translated(card.connectButton()->pos());
    // QRect's right and bottom are the last pixels inside it, so all four points lie on the patch.
    for (const QPoint &corner : {patch.topLeft(), patch.topRight(), patch.bottomLeft(), patch.bottomRight()})
        EXPECT_EQ(with.pixel(corner), without.pixel(corner)) << corner.x() << "," << corner.y();
    EXPECT_NE(with.copy(patch), without.copy(patch)) << "the arc shows";

    // Connected, the spinner stops and hides, and nothing repaints by itself.
    card.setInput({VpnStatus::connected, server(QStringLiteral("Berlin")), {}, {}, {}});
    paintNow();
    EXPECT_FALSE(spinner->isVisible());
    // Stopping the spinner repaints by itself, so the records are emptied once that is done.
    button.areas.clear();
    turns.areas.clear();
    test::runFor(200);
    EXPECT_TRUE(button.areas.isEmpty());
    EXPECT_TRUE(turns.areas.isEmpty());
}

// A box of the card painted again on its own, as a repaint of the button's place paints it, shows what the
// whole card painted at once shows there: its surface, its border and corners, its texts.
TEST(ConnectionCard, ABoxPaintedAloneMatchesTheWholeCard) {
    ConnectionCard card({}, {}, {});
    card.resize(960, 84);
    card.setInput(
        {VpnStatus::connected, server(QStringLiteral("Berlin")), QStringLiteral("10.0.0.9"), {}, {}});
    card.show();
    // Lets the flag's picture settle; if it changed between the two renders, the images would
    // differ for that reason alone.
    test::runFor(300);
    paintNow();
    QImage whole(card.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::magenta);
    card.render(&whole);

    const QRect button = card.connectButton()->geometry();
    // The boxes are fitted to the 960 by 84 card: the bottom one starts at 66 and is 18 high, so
    // it ends on the card's last row.
    const struct {
        const char *what;
        QRect box;
    } boxes[] = {
        {"inside the button", QRect(button.center() - QPoint(10, 10), QSize(20, 20))},
        {"the surface between the fields", QRect(300, 30, 24, 24)},
        {"a rounded corner", QRect(0, 0, 24, 24)},
        {"inside a rounded corner, clear of the border lines", QRect(1, 1, 12, 12)},
        {"the bottom border", QRect(480, 66, 24, 18)},
        {"across the country's name", QRect(60, 18, 40, 20)},
    };
    for (const auto &[what, box] : boxes) {
        // Starts from the finished picture with just the box painted over. Comparing whole images
        // then shows both that the box is restored and that nothing outside it was touched.
        QImage part = whole.copy();
        QPainter scribble(&part);
        scribble.fillRect(box, Qt::magenta);
        // The painter has to let go of the image before render can paint on it.
        scribble.end();
        // The offset says where the region's corner lands in the image. Without it the box at 300,
        // 30 would be drawn at 0, 0.
        card.render(&part, box.topLeft(), QRegion(box));
        EXPECT_EQ(part, whole) << what;
    }
}
