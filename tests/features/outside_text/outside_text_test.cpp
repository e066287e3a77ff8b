// Text from outside (the backend, Telegram, a geolocation service) where each screen shows it:
// hostile text can neither reverse what is drawn nor draw a line of its own where one line is
// shown, and what a screen reader is given holds no control either.
#include "core/api/api_exception.h"
#include "features/account/account_page_harness.h"
#include "features/account/device_tile.h"
#include "features/account/profile_card.h"
#include "features/auth/auth_error_banner.h"
#include "features/auth/localized_auth_error.h"
#include "features/home/widgets/connection_card.h"
#include "features/home/widgets/left_sidebar.h"
#include "features/home/widgets/server_list_item.h"
#include "features/notifications/notification_card.h"
#include "features/notifications/notification_rows.h"
#include "features/notifications/telegram_card.h"
#include "features/updates/startup_update_dialog.h"
#include "support/app/painted_text.h"
#include "support/qstring_printer.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/widgets/alert_card.h"

#include <QAccessible>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every hostile text holds these two words, so the runs that draw it can be told apart.
const QString kFirst = QStringLiteral("Zork");
// The words contain no character that is changed on the way to the screen, so a plain contains()
// finds them in what was drawn, and their order can be compared.
const QString kSecond = QStringLiteral("Quux");

// One row of the table: the label goes into the failure trace, the text into the place under test.
struct Hostile {
    const char *what;
    QString text;
};

// A new row must keep both words, with kFirst ahead of kSecond, because the test looks for them
// and compares their positions. The last row is 5 + 80 × 5 = 405 characters, enough to run out of
// room on a one-line place and force an ellipsis. The rows use kFirst, which is defined above them
// in the same file and is therefore initialised first.
const Hostile kHostile[] = {
    {"a right-to-left override", QString::fromUtf16(u"Zork\u202E Quux")},
    {"embeddings and isolates", QString::fromUtf16(u"\u2066Zork\u2069\u202B Quux\u202C\u2067 \u2068x")},
    {"a line feed", QString::fromUtf16(u"Zork\nQuux")},
    {"CR LF", QString::fromUtf16(u"Zork\r\nQuux")},
    {"the Unicode separators", QString::fromUtf16(u"Zork\u2028Quux\u2029!")},
    {"NEL and other controls", QString::fromUtf16(u"Zork\u0085Quux\u000B\u001B\t!")},
    {"a long text", kFirst + QStringLiteral(" ") + QStringLiteral("Quux ").repeated(80)},
};

// What a place drew of the text and what it gives a screen reader.
struct Shown {
    // The runs are searched for the two words, and every run is checked for controls.
    test::Painting painting;
    // Left empty where the place's accessible text is not examined; the checks on it are then
    // skipped.
    QStringList read;
};

// One place in the app together with the way to show a text there.
struct Site {
    const char *name;
    // Where the place shows one line (else it may wrap and keep paragraphs).
    bool oneLine;
    // Builds a new widget for each text, draws it and returns the result by value, so nothing
    // carries over from one text to the next.
    std::function<Shown(const QString &)> show;
};

// Leaving out the city keeps it unset, which lets a caller put the text under test into the
// country, or into a city from another source, alone.
Server server(const QString &country, std::optional<QString> city = std::nullopt) {
    Server s;
    s.id = 3;
    s.country = country;
    s.city = std::move(city);
    return s; // "xx": no flag is fetched
}

// The card's accessible name is its country.
Shown card(ConnectionCardInput input, bool namedByIt) {
    ConnectionCard card(std::move(input), {}, {});
    card.resize(960, 84);
    Shown shown{test::paintedBy(&card), {}};
    // Where the text under test is a city, the accessible name holds only the plain country.
    // Returning it would fail the check that the reader's text contains the first word.
    if (namedByIt)
        shown.read.append(card.accessibleName());
    return shown;
}

// Asks the accessibility interface, which is what a screen reader gets, instead of the widget's
// own property. Without an interface the result is empty, and the test then fails because the
// first word is missing from it.
QString accessibleName(QWidget *widget) {
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

UserNotification notification(const QString &title, const QString &body) {
    UserNotification n;
    n.id = 1;
    n.title = title;
    n.body = body;
    return n;
}

// The picture and the accessible text come from two objects fed with the same notification: the
// card paints itself, while the rows supply the name and description.
Shown inboxCard(const UserNotification &n) {
    const NotificationCard card(n);
    // Measured for the same width it is painted at, so that wrapped text gets the lines it needs.
    const int height = card.heightForWidth(620);
    // Declared before the rows, which receive its address, so it is destroyed after them.
    QWidget context;
    NotificationRows rows(&context, {});
    rows.setNotifications({n});
    return {test::paintedOn(
                QSize(620, height),
                [&](QPainter &painter) { card.paint(painter, QRect(0, 0, 620, height), "en", false); }),
            {rows.name(0, 0), rows.description(0, 0)}};
}

Shown telegram(TelegramLinkStatus status) {
    TelegramCard card(std::move(status));
    return {test::paintedBy(&card), {}};
}

// A harmless profile. Each account place overwrites one field, so the two words can only have come
// from that field.
UserProfile profile() {
    UserProfile p;
    p.email = QStringLiteral("sara@zelmo.test");
    p.username = QStringLiteral("sara");
    return p;
}

// Opens the whole screen but draws just its profile card, while the harness that opened it is
// still alive.
Shown accountPage(const UserProfile &p) {
    AccountPageHarness page;
    AccountScreen *screen = page.open(p);
    return {test::paintedBy(screen->profileCard()), {}};
}

// Takes ownership of the card: the callers create it without a parent, so nothing else would
// delete it.
Shown alert(AlertCard *card) {
    std::unique_ptr<AlertCard> owned(card);
    card->resize(card->sizeHint());
    return {test::paintedBy(card), {}};
}

const AppLocalizations &english() {
    return lookupAppLocalizations(QStringLiteral("en"));
}

// The 16 places, each run with the 7 texts, which makes 112 drawings. To cover another place, add
// a row that puts the text into exactly one field and says whether that place is limited to one
// line.
std::vector<Site> sites() {
    return {
        {"the connection card's country", true,
         [](const QString &h) {
             return card({VpnStatus::connected, server(h), QStringLiteral("10.0.0.2"), {}, {}}, true);
         }},
        {"the connection card's city of the server", true,
         [](const QString &h) {
             return card(
                 {VpnStatus::disconnected, server(QStringLiteral("Germany"), h), QStringLiteral("—"), {}, {}},
                 false);
         }},
        {"the connection card's city of the geolocation", true,
         [](const QString &h) {
             // The server has no city here, so the city on the card can only be the geolocated
             // one, passed separately.
             return card(
                 {VpnStatus::disconnected, server(QStringLiteral("Germany")), QStringLiteral("—"), h, {}},
                 false);
         }},
        {"a row of the locations drawer", true,
         [](const QString &h) {
             // The row is painted by a static function without a list around it; this widget only
             // has to live until the painting is done.
             QWidget waiter;
             ServerListItem::Input row{server(h), true, false, 42, true, false};
             return Shown{test::paintedOn(QSize(520, ServerListItem::kHeight),
                                          [&](QPainter &painter) {
                                              ServerListItem::paint(painter,
                                                                    QRect(0, 0, 520, ServerListItem::kHeight),
                                                                    row, {}, &waiter);
                                          }),
                          {}};
         }},
        {"a notification's title", false,
         [](const QString &h) { return inboxCard(notification(h, "Body")); }},
        {"a notification's body", false,
         [](const QString &h) { return inboxCard(notification("Title", h)); }},
        {"the Telegram user name", true,
         [](const QString &h) {
             // Only the user name is set; the next place sets only the first name, so each is seen
             // drawn without the other.
             return telegram({true, h, std::nullopt});
         }},
        {"the Telegram first name", true,
         [](const QString &h) {
             return telegram({true, std::nullopt, h});
         }},
        {"a device's name", true,
         [](const QString &h) {
             DeviceTile tile({4, h, std::nullopt}, {"Unnamed", "Active", "Revoked", "Revoke"});
             tile.resize(420, 64);
             return Shown{test::paintedBy(&tile), {}};
         }},
        {"the account's user name", true,
         [](const QString &h) {
             UserProfile p = profile();
             p.username = h;
             return accountPage(p);
         }},
        {"the account's address", true,
         [](const QString &h) {
             UserProfile p = profile();
             p.email = h;
             return accountPage(p);
         }},
        {"the account's plan", true,
         [](const QString &h) {
             UserProfile p = profile();
             p.plan = UserPlan{h, QStringLiteral("pro"), 2};
             return accountPage(p);
         }},
        {"the sidebar's user name", true,
         [](const QString &h) {
             UserProfile p = profile();
             p.username = h;
             LeftSidebar sidebar({p, NavDestination::dashboard, false}, {}, {}, {});
             sidebar.resize(LeftSidebar::kWidth, 720);
             // The accessible text is taken from the user row, not from the sidebar as a whole.
             return Shown{test::paintedBy(&sidebar), {accessibleName(sidebar.userRow())}};
         }},
        {"an update's version", false,
         [](const QString &h) {
             StartupUpdate update;
             update.info.latestVersion = h;
             return alert(StartupUpdateDialog::create(english(), update, nullptr));
         }},
        {"an update's notes", false,
         [](const QString &h) {
             StartupUpdate update;
             // A plain version, so the two words can only come from the notes.
             update.info.latestVersion = QStringLiteral("9.0.0");
             update.info.changelog = h;
             return alert(StartupUpdateDialog::create(english(), update, nullptr));
         }},
        {"the backend's reason a sign-in failed", false,
         [](const QString &h) {
             AuthErrorBanner banner;
             // The reason travels through the translation of a 422 answer before it reaches the
             // banner, so both steps are covered together.
             banner.setMessage(localizedAuthError(ApiException(422, h), english()));
             banner.resize(356, banner.heightForWidth(356));
             return Shown{test::paintedBy(&banner), {banner.accessibleName()}};
         }},
    };
}

// The first range holds the embeddings, the overrides and the character that ends them; the second
// holds the isolates and their end.
bool isDirectionControl(char16_t u) {
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

// Covers the controls below the space, DEL, the block up to U+009F that includes NEL (U+0085), and
// the line and paragraph separators. An ordinary space, 0x20, passes.
bool isBreakOrControl(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

// The text with its characters named where they are invisible.
std::string visible(const QString &text) {
    std::string out;
    // For example, Zork, a line feed and Quux become Zork<U+000a>Quux. Anything from U+007F up is
    // written as a code too, so letters outside ASCII also appear as numbers.
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() >= 0x7F
                   ? QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QChar('0')).toStdString()
                   : std::string(1, char(c.unicode()));
    return out;
}

} // namespace

TEST(OutsideText, EveryPlaceDrawsHostileTextCleanedAndOnItsLines) {
    for (const Site &site : sites()) {
        for (const Hostile &hostile : kHostile) {
            SCOPED_TRACE(std::string(site.name) + ", " + hostile.what);
            const Shown shown = site.show(hostile.text);
            // Only runs with one of the words count for the line and order checks; the place's own
            // labels may sit on other lines.
            QList<test::PaintedRun> runs;
            for (const test::PaintedRun &run : shown.painting.runs)
                if (run.text.contains(kFirst) || run.text.contains(kSecond))
                    runs.append(run);
            // Stops here because the checks below use the first run, and because a place that drew
            // nothing would otherwise pass them.
            ASSERT_FALSE(runs.isEmpty()) << "the text is not drawn";
            // A control is drawn as a run of its own. A wrapping isolate may be drawn, or cut by
            // an ellipsis; no other control.
            for (const test::PaintedRun &run : shown.painting.runs) {
                for (const QChar c : run.text) {
                    const char16_t u = c.unicode();
                    // U+2068 and U+2069 are let through: they isolate a text's direction from its
                    // surroundings and cannot reverse them.
                    EXPECT_FALSE(isDirectionControl(u) && u != 0x2068 && u != 0x2069) << visible(run.text);
                    EXPECT_FALSE(isBreakOrControl(u)) << visible(run.text);
                }
            }
            for (const test::PaintedRun &run : runs) {
                // A wrapped or broken line would give a later run a different vertical origin from
                // the first.
                if (site.oneLine) {
                    EXPECT_EQ(run.origin.y(), runs.first().origin.y())
                        << "a second line: " << visible(run.text);
                }
            }
            // Each word is drawn in the order it came in.
            QString drawn;
            for (const test::PaintedRun &run : runs)
                drawn += run.text;
            // When an ellipsis has cut the second word off, the length of the drawn text stands in
            // for its position: "Zork Quux" compares 0 with 5, and "Zork…" also compares 0 with 5.
            EXPECT_LT(drawn.indexOf(kFirst),
                      drawn.indexOf(kSecond) < 0 ? drawn.size() : drawn.indexOf(kSecond))
                << visible(drawn);
            // The strings are joined because the word may be in either one: a notification's title
            // is in one and its body in another.
            if (!shown.read.isEmpty()) {
                EXPECT_TRUE(shown.read.join(' ').contains(kFirst)) << visible(shown.read.join(' '));
            }
            for (const QString &read : shown.read) {
                for (const QChar c : read) {
                    const char16_t u = c.unicode();
                    EXPECT_FALSE(isDirectionControl(u) && u != 0x2068 && u != 0x2069) << visible(read);
                    // A place that may wrap can keep its line feeds for the reader; every other
                    // break or control still fails.
                    EXPECT_FALSE(isBreakOrControl(u) && (site.oneLine || u != '\n')) << visible(read);
                }
            }
        }
    }
}

// An inbox card without a title keeps the title's line: its unread dot sits there, clear of the
// date below, as it does beside a title.
TEST(OutsideText, AnUnreadNotificationWithoutTitleKeepsItsDotOffTheDate) {
    // No title, a title made only of direction controls, and an ordinary one for comparison. The
    // second has nothing left to show once it is cleaned.
    for (const QString &title : {QString(), QString::fromUtf16(u"\u202E\u2066"), QStringLiteral("Update")}) {
        SCOPED_TRACE(visible(title));
        const NotificationCard card(notification(title, QString()));
        // The dot belongs to unread cards, so a card that counted as read would leave nothing to
        // measure.
        ASSERT_TRUE(card.unread());
        const int height = card.heightForWidth(620);
        const test::Painting painting = test::paintedOn(QSize(620, height), [&](QPainter &painter) {
            card.paint(painter, QRect(0, 0, 620, height), "en", false);
        });
        // With exactly one ellipse drawn, it can be taken for the dot without further search.
        ASSERT_EQ(painting.ellipses.size(), 1);
        const QRectF dot = painting.ellipses.first();
        // Formatted by the card's own function in the language it is painted in, so the run can be
        // found by an exact match.
        const QString date = NotificationCard::formatTime(card.notification().createdAt, "en");
        std::optional<QRectF> dateBox;
        for (const test::PaintedRun &run : painting.runs)
            if (run.text == date)
                dateBox = run.box;
        ASSERT_TRUE(dateBox) << "no date drawn";
        EXPECT_FALSE(dot.intersects(*dateBox)) << "dot " << dot.top() << "–" << dot.bottom() << ", date "
                                               << dateBox->top() << "–" << dateBox->bottom();
        // The height the card asked for must also hold the date, not just keep it clear of the
        // dot.
        EXPECT_LE(dateBox->bottom(), height);
    }
}
