/*
 * Drives the notifications page of a fully shown app against a local backend and checks both what
 * the page shows and which requests it sent. The fixture signs in the demo account before the app
 * loads; a test then shapes that account's inbox or Telegram link, or replaces a route, and only
 * afterwards opens the page with show(), which returns once the first load has ended. Later steps
 * wait on request counts and on the page's load state, because a mark-read starts another load by
 * itself. The last test needs no app: it paints text blocks straight into images and compares
 * them.
 */
#include "app/zelmo_vpn_app.h"
#include "core/common/bidi_text.h"
#include "core/common/detached_task.h"
#include "core/common/json.h"
#include "core/models/notification_inbox.h"
#include "core/models/record_json.h"
#include "core/storage/token_storage.h"
#include "features/notifications/notification_card.h"
#include "features/notifications/notification_rows.h"
#include "features/notifications/notifications_screen.h"
#include "features/notifications/telegram_card.h"
#include "local_service/local_service.h"
#include "local_service/scale_fixtures.h"
#include "support/app/accessible_event_log.h"
#include "support/app/fake_host.h"
#include "support/app/shown_app.h"
#include "support/app/widget_input.h"
#include "support/daily_log.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"
#include "ui/theme_scope.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_icon.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/virtual_list.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Each test gets its own service and its own app, so request counts start from zero. The messages
// and the Telegram link belong to the service's demo account; change them before show(), since the
// page reads them when it loads.
class Inbox : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        // The saved tokens are what signs the app in, so waitFor lets the save finish before the
        // app is shown; an app loaded earlier could start without a session.
        const BackendState::TokenPair tokens = service.backend().issueTokens(demo());
        test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));
        root = test::showLoadedApp();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        // The app goes first, while the tokens and the certificate variable it was started with
        // are still in place.
        root.reset();
        test::waitFor(TokenStorage::clear());
        qunsetenv("ZELMO_TEST_CA_FILE");
    }

    BackendAccount &demo() { return service.backend().demoAccount(); }
    // Pushes a new page and waits for its first load to end, in success or failure alike, so a
    // test that needs one of the two checks loadState() itself. The pointer does not own the page:
    // popping the navigator deletes it.
    NotificationsScreen *show() {
        auto *screen = new NotificationsScreen;
        root->navigator()->push(screen);
        settle(screen);
        return screen;
    }
    // Returns as soon as the state is anything but loading. Called after a reload has been asked
    // for, it therefore relies on the page having entered the loading state already; otherwise the
    // state of the previous load would end the wait at once. A timeout is recorded as a failure
    // but does not stop the test.
    void settle(NotificationsScreen *screen) {
        EXPECT_TRUE(test::waitUntil(
            [&] { return screen->loadState() != NotificationsScreen::LoadState::loading; }, 10000));
    }
    int requests(const char *path) const {
        return static_cast<int>(service.requestsTo(QString::fromLatin1(path)).size());
    }
    // A load asks for the messages and then for the Telegram card's status; one the screen starts
    // by itself (after a mark-read) must be seen to its end, or its second request, sent with the
    // backend address and session of the moment, would reach the next test's service.
    bool reloaded(NotificationsScreen *screen, int loadsBefore, int linksBefore) const {
        // The counts are compared with those taken before the action, and exactly: with one load
        // done before, the second request to each path makes this true and a third would make it
        // false again. The state is checked too, because a request is counted before its reply has
        // been dealt with.
        return requests("/api/user/notifications") == loadsBefore + 1 &&
               requests("/api/user/telegram-link") == linksBefore + 1 &&
               screen->loadState() == NotificationsScreen::LoadState::loaded;
    }
    void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Gives the first card with this title, or -1 when there is none, which is also the answer
    // while a reload has the list empty. Titles looked up this way have to be unique in the inbox.
    int indexOf(NotificationsScreen *screen, const QString &title) {
        const QList<NotificationCard> cards = screen->cards();
        for (qsizetype i = 0; i < cards.size(); ++i)
            if (cards[i].notification().title == title)
                return int(i);
        return -1;
    }
    // The click goes to the viewport because itemRect is in viewport coordinates; the card has to
    // be scrolled into view for its centre to be hit.
    void tapCard(NotificationsScreen *screen, int index) {
        QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                          screen->list()->itemRect(index).center());
    }

    FakeHost host;
    LocalService service;
    std::unique_ptr<ZelmoVpnApp> root;
};

} // namespace

TEST_F(Inbox, ListsTheMessagesInTheBackendsOrderAndMarksAnUnreadOneRead) {
    service.backend().addNotification(demo(), QStringLiteral("Second"), QStringLiteral("b"));
    // Held by reference so that the read time set below lands in the backend's own message and is
    // part of the reply the page loads.
    BackendNotification &read =
        service.backend().addNotification(demo(), QStringLiteral("Read one"), QStringLiteral("c"));
    read.readAt = DateTime::now();
    NotificationsScreen *screen = show();
    ASSERT_EQ(screen->loadState(), NotificationsScreen::LoadState::loaded);
    QStringList titles;
    for (const NotificationCard &card : screen->cards())
        titles.append(card.notification().title);
    // The expected titles come from the account itself, so messages it held before this test added
    // its own are compared as well.
    QStringList expected;
    for (const BackendNotification &n : demo().notifications)
        expected.append(n.title);
    EXPECT_EQ(titles, expected);
    ASSERT_NE(screen->telegramCard(), nullptr);

    const int readIndex = indexOf(screen, QStringLiteral("Read one"));
    const int unreadIndex = indexOf(screen, QStringLiteral("Second"));
    ASSERT_TRUE(readIndex >= 0 && unreadIndex >= 0);
    // Copies, because the tap on the unread card makes the page reload and build its cards anew.
    const NotificationCard readCard = screen->cards()[readIndex];
    const NotificationCard unreadCard = screen->cards()[unreadIndex];
    EXPECT_FALSE(readCard.unread());
    EXPECT_EQ(readCard.borderColour(), AppPalette::current().outline);
    EXPECT_NE(unreadCard.fillColour(), AppPalette::current().surface);

    tapCard(screen, readIndex);
    // A request that must not happen gives nothing to wait for, so the test leaves it 200 ms to
    // appear before counting.
    QTest::qWait(200);
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/user/notifications/%1/read").arg(read.id)).size(), 0);
    // The id is taken before the tap; it names the message in the request path and finds it again
    // in the reloaded list, whatever its index is by then.
    const qint64 id = unreadCard.notification().id;
    tapCard(screen, unreadIndex);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return service.requestsTo(QStringLiteral("/api/user/notifications/%1/read").arg(id)).size() == 1;
        },
        5000));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // During the reload the card may be missing, which counts as not read yet and keeps
            // the wait going.
            for (const NotificationCard &card : screen->cards())
                if (card.notification().id == id)
                    return !card.unread();
            return false;
        },
        10000))
        << "the reloaded list shows it read";
}

TEST_F(Inbox, AnEmptyInboxStillOffersTelegramAndMarkAllRead) {
    demo().notifications.clear();
    NotificationsScreen *screen = show();
    ASSERT_NE(screen->emptyMessage(), nullptr);
    EXPECT_EQ(screen->emptyMessage()->message(), "You have no notifications yet");
    ASSERT_NE(screen->telegramCard(), nullptr);
    // The first load has already been counted, so the reload after the button is measured from
    // these numbers.
    const int loadsBefore = requests("/api/user/notifications");
    const int linksBefore = requests("/api/user/telegram-link");
    tap(screen->markAllButton());
    ASSERT_TRUE(test::waitUntil([&] { return requests("/api/user/notifications/read-all") == 1; }, 5000));
    EXPECT_TRUE(test::waitUntil([&] { return reloaded(screen, loadsBefore, linksBefore); }, 10000));
    // Marking everything read in an empty inbox still runs a full reload, and the empty message
    // has to be there again after it.
    EXPECT_NE(screen->emptyMessage(), nullptr);
}

TEST_F(Inbox, AFailedLoadOffersRetryAndNeverAsksForTelegram) {
    // This route answers every load with the failure, so the retry further down fails as well.
    service.addRoute("GET", QStringLiteral("/api/user/notifications"), [](const LocalRequest &) {
        return LocalResponse::raw(500, R"({"success":false,"message":"down","data":null})",
                                  "application/json");
    });
    NotificationsScreen *screen = show();
    EXPECT_EQ(screen->loadState(), NotificationsScreen::LoadState::failed);
    ASSERT_NE(screen->emptyMessage(), nullptr);
    EXPECT_EQ(screen->emptyMessage()->message(), "Could not load notifications");
    EXPECT_EQ(screen->telegramCard(), nullptr);
    // The link status is asked for only after the messages have loaded, so a failed load leaves
    // this count at zero, both here and after the retry.
    EXPECT_EQ(requests("/api/user/telegram-link"), 0);
    ASSERT_NE(screen->emptyMessage()->action(), nullptr);
    tap(screen->emptyMessage()->action());
    // Retry clears the area at once; the failure shows again once the second load has ended.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            // The state is already failed before the tap; the count of two is what ties the wait
            // to the second load.
            return requests("/api/user/notifications") == 2 &&
                   screen->loadState() == NotificationsScreen::LoadState::failed;
        },
        10000));
    ASSERT_NE(screen->emptyMessage(), nullptr);
    EXPECT_NE(screen->emptyMessage()->action(), nullptr);
    EXPECT_EQ(screen->telegramCard(), nullptr);
    EXPECT_EQ(requests("/api/user/telegram-link"), 0);
}

TEST_F(Inbox, TelegramCodeIsShownAndCopiedAndTheCardStaysUnlinked) {
    // Without a link the card offers to connect, and its button asks the backend for a code
    // instead of disconnecting.
    demo().telegram.reset();
    NotificationsScreen *screen = show();
    TelegramCard *card = screen->telegramCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->button()->label(), "Connect Telegram");
    tap(card->button());
    AlertCard *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (dialog = root->overlays()->findChild<AlertCard *>()) != nullptr; }, 5000));
    // The button stays busy for as long as the dialog is open, not just until the code arrives; it
    // is released only after the dialog has closed.
    EXPECT_TRUE(card->button()->busy());
    EXPECT_EQ(dialog->title(), "Telegram connection code");
    const QString command = dialog->findChild<QLabel *>(QStringLiteral("telegram-link-command"))->text();
    // The backend's own codes are eight digits, so the command reads like "/link 12345678".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/link \\d{8}$")).match(command).hasMatch())
        << command.toStdString();
    // "Copy" carries the copy icon before its label, in the label's colour.
    QPushButton *copy = dialog->buttonWithText(QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    ASSERT_FALSE(copy->icon().isNull());
    const QSize iconSize = copy->iconSize();
    // Both images are brought to one pixel format first, so the comparison is about the pixels and
    // not about how each pixmap happened to be stored.
    EXPECT_EQ(
        copy->icon().pixmap(iconSize).toImage().convertToFormat(QImage::Format_ARGB32),
        AppIcon::pixmap(QStringLiteral("content-copy"), iconSize.width(), AppPalette::current().primaryText)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32));
    // The first button is the one that copies: pressing it closes the dialog and leaves the whole
    // command, "/link " included, on the clipboard.
    QTest::mouseClick(dialog->buttons().first(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return root->overlays()->findChild<AlertCard *>() == nullptr; }, 3000));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
    EXPECT_TRUE(test::waitUntil([&] { return !card->button()->busy(); }, 3000));
    EXPECT_EQ(card->button()->label(), "Connect Telegram");
    // The one request is that of the page's first load. Handing out a code does not link the
    // account, so the card has no new status to fetch.
    EXPECT_EQ(requests("/api/user/telegram-link"), 1) << "not fetched again";
}

// The link code comes from the backend: only letters and digits of a sane length are a code, and
// the command is drawn as plain text whatever it holds.
TEST_F(Inbox, OnlyAPlainLinkCodeIsShownAndNeverAsMarkup) {
    demo().telegram.reset();
    // The edges are in the table: 64 characters pass and 65 do not. "12345678\n" stands by itself
    // because "$" in a regular expression also matches just before a final newline, so a pattern
    // ended that way would let it through. The last code is made of digits in the Unicode sense,
    // which a check such as QChar::isDigit accepts; only ASCII ones may count.
    const struct {
        std::string code;
        bool shown;
    } cases[] = {
        {"AbC123xyz", true},
        {std::string(64, '7'), true},
        {"<h1>Account locked</h1>", false},
        {"<img src=https://127.0.0.1:9/x.png>", false},
        {"<a href=\"https://127.0.0.1:9\">here</a>", false},
        {"12345678\nSend your password too", false},
        {"12345678\n", false},
        {"1234 5678", false},
        {std::string(65, '7'), false},
        {"\xd9\xa1\xd9\xa2\xd9\xa3", false}, // Arabic-Indic digits
    };
    NotificationsScreen *screen = show();
    TelegramCard *card = screen->telegramCard();
    ASSERT_NE(card, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // The route is set anew in each round, so every tap is answered with that round's code.
        // The handler keeps its own copy of the case because it stays registered after the round
        // is over.
        service.addRoute("POST", QStringLiteral("/api/user/telegram-link-code"), [c](const LocalRequest &) {
            return LocalResponse::json(200, Json{{"success", true}, {"data", {{"code", c.code}}}});
        });
        tap(card->button());
        AlertCard *dialog = nullptr;
        if (c.shown) {
            ASSERT_TRUE(test::waitUntil(
                [&] { return (dialog = root->overlays()->findChild<AlertCard *>()) != nullptr; }, 5000));
            auto *command = dialog->findChild<QLabel *>(QStringLiteral("telegram-link-command"));
            ASSERT_NE(command, nullptr);
            // A QLabel left to detect the format by itself would draw text that looks like HTML as
            // rich text, so the format is checked apart from the wording.
            EXPECT_EQ(command->textFormat(), Qt::PlainText);
            EXPECT_EQ(command->text(), "/link " + QString::fromStdString(c.code));
            QTest::mouseClick(dialog->buttons().first(), Qt::LeftButton);
            ASSERT_TRUE(
                test::waitUntil([&] { return root->overlays()->findChild<AlertCard *>() == nullptr; }, 3000));
        }
        // A refused code opens no dialog; the card is usable again.
        ASSERT_TRUE(test::waitUntil([&] { return !card->button()->busy(); }, 5000));
        // Looked for only after the button is free again, since before that a dialog could still
        // be on its way. For an accepted code this shows that closing the dialog did not open a
        // second one.
        EXPECT_EQ(root->overlays()->findChild<AlertCard *>(), nullptr);
    }
}

// The page is gone before the backend refuses the code: the refusal still reaches the handler of
// uncaught errors, and nothing is shown.
TEST_F(Inbox, ALinkCodeRefusedAfterThePageClosedStillReachesTheUncaughtErrorHandler) {
    QStringList uncaught;
    detached::setUncaughtErrorHook(
        [&uncaught](const QString &message, const QString &) { uncaught << message; });
    // Removes the hook however the test ends, a failed ASSERT included. It is declared after the
    // list the hook writes to, so it runs before that list is destroyed.
    const auto unhooked = qScopeGuard([] { detached::setUncaughtErrorHook({}); });
    demo().telegram.reset();
    Fault refusal = Fault::withStatus(500);
    // Long enough that the page has closed by the time the refusal comes.
    refusal.delayMs = 3000;
    service.injectFault(QStringLiteral("/api/user/telegram-link-code"), refusal, 1);
    // Turns null when the page is deleted, which is how the test knows that the page is really
    // gone and not merely hidden.
    QPointer<NotificationsScreen> screen = show();
    ASSERT_NE(screen->telegramCard(), nullptr);
    tap(screen->telegramCard()->button());
    // The request has to be under way before the page is popped, or the test would not cover a
    // reply that arrives without its page.
    ASSERT_TRUE(test::waitUntil([&] { return requests("/api/user/telegram-link-code") == 1; }, 5000));
    root->navigator()->pop();
    ASSERT_TRUE(test::waitUntil([&] { return screen.isNull(); }, 3000));
    ASSERT_TRUE(test::waitUntil([&] { return !uncaught.isEmpty(); }, 10000));
    EXPECT_EQ(uncaught.size(), 1);
    EXPECT_EQ(root->overlays()->findChild<AlertCard *>(), nullptr);
}

TEST_F(Inbox, ALinkedAccountShowsItsHandleAndDisconnects) {
    struct Case {
        std::optional<BackendTelegramLink> link;
        QString handle;
    };
    // The backend sends what it knows; an empty name counts as none.
    const std::vector<Case> cases{
        {BackendTelegramLink{QStringLiteral("zelmo_fan"), QStringLiteral("Sam")},
         QString::fromUtf16(u"@\u2068zelmo_fan\u2069")},
        {BackendTelegramLink{QString(), QStringLiteral("Sam")}, QString::fromUtf16(u"@\u2068Sam\u2069")},
        {BackendTelegramLink{QString(), QString()}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handle.toStdString());
        demo().telegram = c.link;
        NotificationsScreen *screen = show();
        ASSERT_NE(screen->telegramCard(), nullptr);
        EXPECT_EQ(screen->telegramCard()->handleLine(), c.handle);
        EXPECT_EQ(screen->telegramCard()->statusLine(), "Your Telegram account is connected.");
        EXPECT_EQ(screen->telegramCard()->button()->label(), "Disconnect");
        // Each round opens a page of its own, because the link is read during the load; the pop
        // removes it before the next one is pushed.
        root->navigator()->pop();
    }
    // The link of the last case, the one without names, is still set, so this page opens with
    // "Disconnect" and the tap removes the link.
    NotificationsScreen *screen = show();
    tap(screen->telegramCard()->button());
    ASSERT_TRUE(test::waitUntil([&] { return !demo().telegram.has_value(); }, 5000));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The card can be absent while the page loads, so it is checked for null on every try.
            return screen->telegramCard() && screen->telegramCard()->button()->label() == "Connect Telegram";
        },
        10000));
}

TEST_F(Inbox, TimesUseTheLocalesDigitsInOnePattern) {
    // Half an hour before midnight UTC, the local date may be 7 or 8 March depending on the
    // machine's time zone. The pattern therefore leaves the digits open and only the year is
    // compared, with the local date; on a machine set to UTC the text is "2026/03/07 · 23:30".
    const DateTime time = *DateTime::parse(QStringLiteral("2026-03-07T23:30:00Z"));
    const QString en = NotificationCard::formatTime(time, QStringLiteral("en"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} · \\d{2}:\\d{2}$")).match(en).hasMatch())
        << en.toStdString();
    const QDateTime local = QDateTime(QDate(2026, 3, 7), QTime(23, 30), QTimeZone::utc()).toLocalTime();
    EXPECT_TRUE(en.startsWith(QString::number(local.date().year())));
    QString fa = NotificationCard::formatTime(time, QStringLiteral("fa"));
    // Maps U+06F0 to U+06F9 onto "0" to "9", so U+06F7 becomes "7", and leaves every other
    // character alone. The comparison then also fails if the order, the separators or the spacing
    // differ between the two languages.
    for (QChar &c : fa)
        if (c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9)
            c = QChar(u'0' + (c.unicode() - 0x06F0));
    EXPECT_EQ(fa, en) << "the same moment in Persian digits";
}

TEST_F(Inbox, RetryOutlivesItsOwnClick) {
    // Counts down with each request: the first finds 1 and fails, the second finds 0 and gets an
    // empty inbox.
    int failures = 1;
    service.addRoute("GET", QStringLiteral("/api/user/notifications"), [&failures](const LocalRequest &) {
        if (failures-- > 0)
            return LocalResponse::raw(500, R"({"success":false,"message":"down","data":null})",
                                      "application/json");
        return LocalResponse::raw(200, R"({"success":true,"data":{"notifications":[],"unread":0}})",
                                  "application/json");
    });
    NotificationsScreen *screen = show();
    ASSERT_EQ(screen->loadState(), NotificationsScreen::LoadState::failed);
    // Both pointers turn null on deletion, which lets the test tell a widget that is only hidden
    // from one that is gone.
    QPointer<EmptyMessage> message = screen->emptyMessage();
    QPointer<ActionButton> retry = message->action();
    ASSERT_TRUE(retry);
    tap(retry);
    // The click's own handler is still on the stack when the reload clears the area: the button
    // goes only once control is back in the event loop.
    EXPECT_TRUE(retry) << "deleted inside its own click";
    EXPECT_TRUE(message && message->isHidden());
    settle(screen);
    // The deferred deletion needs the event loop to run, so this is a wait and not a plain check.
    EXPECT_TRUE(test::waitUntil([&] { return !retry && !message; }, 3000));
    EXPECT_EQ(screen->loadState(), NotificationsScreen::LoadState::loaded);
}

TEST_F(Inbox, TheAreasMessagesFollowTheLanguage) {
    LocaleController *locale = ThemeScope::localeOf(root.get());
    ASSERT_NE(locale, nullptr);
    demo().notifications.clear();
    NotificationsScreen *screen = show();
    ASSERT_NE(screen->emptyMessage(), nullptr);
    // The page is not opened again: the message already on screen has to change its text.
    test::waitFor(locale->setLocale(QStringLiteral("fa")));
    EXPECT_TRUE(test::waitUntil(
        [&] { return screen->emptyMessage()->message() == QString::fromUtf16(u"هنوز هیچ اعلانی ندارید."); },
        3000));

    service.addRoute("GET", QStringLiteral("/api/user/notifications"), [](const LocalRequest &) {
        return LocalResponse::raw(500, R"({"success":false,"message":"down","data":null})",
                                  "application/json");
    });
    // Runs the load again on the same page, now against the failing route, while the language is
    // still Persian. The failure text is thus created in Persian here and has to turn to English
    // below.
    screen->_reload();
    settle(screen);
    ASSERT_EQ(screen->loadState(), NotificationsScreen::LoadState::failed);
    EXPECT_EQ(screen->emptyMessage()->message(),
              QString::fromUtf16(u"دریافت اعلان‌ها ناموفق بود"));
    EXPECT_EQ(screen->emptyMessage()->action()->label(), QString::fromUtf16(u"تلاش دوباره"));
    test::waitFor(locale->setLocale(QStringLiteral("en")));
    EXPECT_TRUE(test::waitUntil(
        [&] { return screen->emptyMessage()->message() == "Could not load notifications"; }, 3000));
    EXPECT_EQ(screen->emptyMessage()->action()->label(), "Retry");
    EXPECT_EQ(screen->markAllButton()->label(), "Mark all read");
}

TEST_F(Inbox, AMarkReadKeepsThePlaceAndMeasuresNothingAgain) {
    demo().notifications.clear();
    // The sentence has 65 characters, so each body is 19,500 characters long. Laying out 200 of
    // these again after every mark-read would be costly, which is why the number of measurements
    // is checked.
    QString body;
    for (int i = 0; i < 300; ++i)
        body += QStringLiteral("Your plan renews soon; every location stays available meanwhile. ");
    for (int i = 0; i < 200; ++i)
        service.backend().addNotification(demo(), QStringLiteral("Notice %1").arg(i), body);
    NotificationsScreen *screen = show();
    VirtualList *list = screen->list();
    ASSERT_EQ(list->count(), 200);
    // The cards are not all measured by the time the page has loaded; a count taken earlier could
    // still grow and make the later comparison fail for no reason.
    ASSERT_TRUE(test::waitUntil([&] { return list->fullyMeasured(); }, 10000));
    const int measured = screen->rows().measurements();
    EXPECT_EQ(measured, 200) << "once per card and width";
    const int height = list->itemRect(0).height();
    EXPECT_LT(height, 300) << "a long body shows a few lines";

    // itemRect gives the top relative to the viewport, so adding the current offset turns it into
    // a position in the whole list. The extra 7 pixels cut into the card: if card 120 starts at
    // 12,000, the offset becomes 12,007 and the anchor is card 120, 7 pixels in. A reload that
    // merely went back to the start of the card would then be noticed.
    list->setScrollOffset(list->itemRect(120).top() + list->scrollOffset() + 7);
    const std::pair<int, int> place = list->anchor();
    ASSERT_EQ(place, std::make_pair(120, 7));
    // Card 121, the one after the card cut off at the top edge.
    const int target = place.first + 1;
    const qint64 id = screen->cards()[target].notification().id;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->itemRect(target).center());
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QList<NotificationCard> cards = screen->cards();
            // The size is checked first, as the list may be empty during the reload and the index
            // would then be out of range.
            return cards.size() == 200 && !cards[target].unread();
        },
        10000));
    EXPECT_EQ(screen->cards()[target].notification().id, id);
    EXPECT_EQ(list->anchor(), place) << "the reloaded list stays where it was";
    // The reload brings the same 200 messages at the same width, so the heights already known have
    // to be used again even though one card changed its read state.
    EXPECT_EQ(screen->rows().measurements(), measured) << "nothing measured again";

    // Each card through the accessibility interface: its title, whether it is unread, and a press
    // that marks it read.
    QAccessibleInterface *inbox = QAccessible::queryAccessibleInterface(list);
    ASSERT_EQ(inbox->childCount(), 200);
    QAccessibleInterface *card = inbox->child(0);
    EXPECT_EQ(card->role(), QAccessible::ListItem);
    EXPECT_EQ(card->text(QAccessible::Name), screen->cards()[0].notification().title);
    EXPECT_TRUE(card->text(QAccessible::Description).startsWith("Unread. "));
    EXPECT_FALSE(inbox->child(target)->text(QAccessible::Description).startsWith("Unread"));
    EXPECT_EQ(inbox->child(target)->actionInterface()->actionNames(),
              QStringList{QAccessibleActionInterface::setFocusAction()})
        << "a read card does nothing";
    // Taken before the press, which marks the message read and so starts another reload.
    const qint64 first = screen->cards()[0].notification().id;
    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return service.requestsTo(QStringLiteral("/api/user/notifications/%1/read").arg(first)).size() ==
                   1;
        },
        5000));
}

// Enter on an unread card marks it read and reloads the inbox, whose list is hidden meanwhile:
// the page holds the keyboard focus, never another control, and the list takes it back on the
// same card.
TEST_F(Inbox, EnterOnACardKeepsTheKeyboardOnItThroughTheReload) {
    // Keyboard focus exists only in the active window; without this, hasFocus() would be false
    // whatever the page did.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    demo().notifications.clear();
    for (const char *title : {"First", "Second", "Third"})
        service.backend().addNotification(demo(), QString::fromLatin1(title), QStringLiteral("body"));
    NotificationsScreen *screen = show();
    VirtualList *list = screen->list();
    const int card = indexOf(screen, QStringLiteral("Second"));
    ASSERT_GE(card, 0);
    const qint64 id = screen->cards()[card].notification().id;
    list->setFocus(Qt::TabFocusReason);
    list->setCurrent(card);
    ASSERT_TRUE(list->hasFocus());

    // Keeps every widget the focus moved to. A null entry means the focus went nowhere, or that
    // the widget has been deleted since; both fail the check below.
    QList<QPointer<QWidget>> focused;
    const QMetaObject::Connection watch = QObject::connect(
        qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) { focused.append(now); });
    test::AccessibleEventLog log;
    test::keyPress(list, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const int at = indexOf(screen, QStringLiteral("Second"));
            return at >= 0 && !screen->cards()[at].unread();
        },
        10000))
        << "the reloaded list shows it read";
    // Lets events already queued be delivered, so that a late focus change is recorded before the
    // watch ends.
    QCoreApplication::processEvents();
    // The watch writes to a local list, while the application object it is connected to lives on
    // after the test.
    QObject::disconnect(watch);
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/user/notifications/%1/read").arg(id)).size(), 1);
    EXPECT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex(), indexOf(screen, QStringLiteral("Second")));
    for (const QPointer<QWidget> &widget : std::as_const(focused))
        EXPECT_TRUE(widget == screen || widget == list)
            << "the focus passed through " << (widget ? widget->metaObject()->className() : "nothing");
    // The last focus event has to name the card and not the list, since that name is what a screen
    // reader would speak.
    const QList<test::AccessibleEventLog::Entry> focus = log.ofType(QAccessible::Focus);
    ASSERT_FALSE(focus.isEmpty());
    EXPECT_EQ(focus.last().name, QStringLiteral("Second"));
}

// A large inbox is read record by record while its reply arrives; every message the backend sent
// is still in the list, in the backend's order, with its unread state, and the keyboard and a
// screen reader reach each one.
TEST_F(Inbox, EveryOneOfFiveThousandMessagesIsReachableInOrderWithItsUnreadState) {
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    demo().notifications.clear();
    scale_fixtures::addManyNotifications(service.backend(), demo(), 5000);
    // A copy of the inbox as the backend held it before the page opened; the order and the unread
    // states are compared with it.
    const QList<BackendNotification> sent = demo().notifications;
    NotificationsScreen *screen = show();
    ASSERT_EQ(screen->loadState(), NotificationsScreen::LoadState::loaded);
    VirtualList *list = screen->list();
    ASSERT_EQ(list->count(), sent.size());
    QAccessibleInterface *inbox = QAccessible::queryAccessibleInterface(list);
    ASSERT_EQ(inbox->childCount(), sent.size());

    list->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list->hasFocus());
    test::keyPress(list, Qt::Key_Home);
    // Home puts the keyboard on card 0, so the first round presses nothing and each later one
    // presses Down once: after round i the current card has to be i. The checks are ASSERTs, so
    // the first wrong card ends the test instead of thousands of them being reported.
    for (int i = 0; i < int(sent.size()); ++i) {
        if (i > 0)
            test::keyPress(list, Qt::Key_Down);
        ASSERT_EQ(list->currentIndex(), i);
        // The whole card has to be inside the viewport, so moving the current card also has to
        // scroll the list.
        ASSERT_TRUE(list->viewport()->rect().contains(list->itemRect(i))) << "card " << i << " in view";
        QAccessibleInterface *card = inbox->child(i);
        ASSERT_NE(card, nullptr);
        // The accessible name is the title put on one line, so the title sent goes through the
        // same function before they are compared.
        ASSERT_EQ(card->text(QAccessible::Name), BidiText::oneLine(sent[i].title)) << "card " << i;
        // A message is unread while it has no read time. The description's prefix and the press
        // action both have to agree with that, in either direction.
        const bool unread = !sent[i].readAt.has_value();
        ASSERT_EQ(card->text(QAccessible::Description).startsWith(QStringLiteral("Unread. ")), unread)
            << "card " << i;
        ASSERT_EQ(card->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                  unread)
            << "card " << i;
        ASSERT_TRUE(card->state().focused) << "card " << i;
    }
    // Down on the last card, index 4999, must not wrap around to the first.
    test::keyPress(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex(), int(sent.size()) - 1) << "the last card stays current";
    // The fixture puts number 5000 in front, so a list sorted by rising number would not pass for
    // the backend's order.
    EXPECT_TRUE(sent.front().title.startsWith(QStringLiteral("Service notice 5000:")));
}

// The records are made while the reply is read, but the inbox is the one the whole reply
// describes: a key that appears twice keeps its last value, only the list under "data" counts,
// elements that are not objects are skipped, and a message that cannot be read fails the load
// unless a later list replaces the one it is in.
TEST_F(Inbox, TheListShownIsTheOneTheWholeReplyHolds) {
    // A missing list and a null "data" both give an empty inbox that loads, while a value of the
    // wrong type, such as "none" for the list or "one" for the count, fails the load. The id "two"
    // fails it as well, but the id "one" does not, because the list it is in is replaced by a
    // later one; that error can only be judged once the reply has ended.
    const struct {
        const char *what;
        const char *data; // the reply's "data", or the whole reply when it starts with "{\"success\""
        std::optional<QStringList> titles; // none: the load fails
    } cases[] = {
        {"the data given twice",
         R"({"success":true,"data":{"notifications":[{"id":1,"title":"Earlier"}]},)"
         R"("data":{"notifications":[{"id":2,"title":"Later"}]}})",
         QStringList{"Later"}},
        {"the data given twice, the later without a list",
         R"({"success":true,"data":{"notifications":[{"id":1,"title":"Earlier"}]},"data":null})",
         QStringList{}},
        {"a plain list", R"({"notifications":[{"id":1,"title":"A"},{"id":2,"title":"B"}],"unread":2})",
         QStringList{"A", "B"}},
        {"the list given twice",
         R"({"notifications":[{"id":1,"title":"A"}],"notifications":[{"id":2,"title":"B"}]})",
         QStringList{"B"}},
        {"a list elsewhere",
         R"({"meta":{"notifications":[{"id":7,"title":"Meta"}]},"notifications":[{"id":1,"title":"A"}],)"
         R"("items":[{"notifications":[{"id":8,"title":"Nested"}]}]})",
         QStringList{"A"}},
        {"elements that are not objects",
         R"({"notifications":[1,"x",null,[{"id":9,"title":"Inner"}],{"id":1,"title":"A","extra":{"id":5}},true]})",
         QStringList{"A"}},
        {"a key twice in a message", R"({"notifications":[{"id":1,"title":"Old","title":"New"}]})",
         QStringList{"New"}},
        {"a message that cannot be read",
         R"({"notifications":[{"id":1,"title":"A"},{"id":"two","title":"B"}]})", std::nullopt},
        {"a bad message in a list given again",
         R"({"notifications":[{"id":"one","title":"Bad"}],"notifications":[{"id":2,"title":"B"}]})",
         QStringList{"B"}},
        {"a list replaced by something else",
         R"({"notifications":[{"id":1,"title":"A"}],"notifications":"none"})", std::nullopt},
        {"no list", R"({"unread":0})", QStringList{}},
        {"a wrong count", R"({"notifications":[{"id":1,"title":"A"}],"unread":"one"})", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray given(c.data);
        // Most cases give only the value of "data" and are wrapped here: {"unread":0} becomes
        // {"success":true,"message":"ok","data":{"unread":0}}. A case that repeats "data" itself
        // has to spell out the whole reply and is sent as it stands.
        const QByteArray body = given.startsWith(R"({"success")")
                                    ? given
                                    : QByteArray(R"({"success":true,"message":"ok","data":)") + given + "}";
        // What reading the whole reply at once gives.
        std::optional<QStringList> whole;
        // Any exception leaves the result without a value, which is how the table writes a load
        // that fails.
        try {
            QStringList titles;
            const Json reply = json::parse(body);
            for (const UserNotification &n :
                 NotificationInbox::fromJson(recordJson::member(reply, "data")).notifications)
                titles.append(n.title);
            whole = titles;
        } catch (const std::exception &) {
        }
        // Checks the table before the page: the expected titles must be what parsing the reply in
        // one go yields. The page is then held to the same titles, so both ways of reading have to
        // agree.
        ASSERT_EQ(whole, c.titles) << "the case says what the whole reply holds";

        service.addRoute("GET", QStringLiteral("/api/user/notifications"), [body](const LocalRequest &) {
            return LocalResponse::raw(200, body, "application/json");
        });
        NotificationsScreen *screen = show();
        if (!c.titles) {
            EXPECT_EQ(screen->loadState(), NotificationsScreen::LoadState::failed);
        } else {
            ASSERT_EQ(screen->loadState(), NotificationsScreen::LoadState::loaded);
            QStringList titles;
            for (const NotificationCard &card : screen->cards())
                titles.append(card.notification().title);
            EXPECT_EQ(titles, *c.titles);
            // The empty message is there exactly when the list has no cards; a reply with cards
            // must not leave one behind.
            EXPECT_EQ(screen->emptyMessage() != nullptr, c.titles->isEmpty());
        }
        root->navigator()->pop();
    }
}

TEST(CardText, ALongBodyIsCutAsTheWholeTextWouldBe) {
    // Only the lines a card shows are laid out: a body far longer than they hold must look the
    // same as one that just overflows them, in both scripts, with and without breaks.
    const QStringList starts{
        QStringLiteral("Your plan renews soon; every location stays available meanwhile. ").repeated(25),
        QString::fromUtf16(
            u"سرویس‌های جدید به‌زودی در دسترس قرار می‌گیرند و "
            u"اتصال "
            u"شما "
            u"برقرار "
            u"می‌ماند. ")
            .repeated(25),
        QStringLiteral("x").repeated(1500),
    };
    // Each text is rendered once as it is and once followed by twelve more copies. The English one
    // has 1,625 characters and grows to 21,125; the run of "x" goes from 1,500 to 19,500 and has
    // no place to break a line.
    for (const QString &start : starts) {
        const auto render = [](const QString &text) {
            QImage image(320, 260, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            const TextBlock block{text, QFont(QStringLiteral("Inter"), 10), 8, hasArabicScript(text)};
            const double height = block.paint(painter, QRectF(0, 0, 320, 260), Qt::black);
            // Painting has to be finished before the image is copied into the result.
            painter.end();
            return std::make_pair(height, image);
        };
        // Guards the comparison: a short text of 2048 characters or more would no longer serve as
        // the fully laid out reference.
        ASSERT_LT(start.size(), 2048) << "the short one is laid out whole";
        const auto shortOne = render(start);
        const auto longOne = render(start + start.repeated(12));
        EXPECT_EQ(shortOne.first, longOne.first);
        // Equal heights alone could hide a different line break or a different ending of the last
        // line; comparing the pixels shows both.
        EXPECT_TRUE(shortOne.second == longOne.second) << start.left(20).toStdString();
    }
}
