#include "app/app_colors.h"
#include "app/zelmo_vpn_app.h"
#include "core/storage/token_storage.h"
#include "core/widgets/action_button.h"
#include "core/widgets/alert_card.h"
#include "core/widgets/app_icon.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/overlay_host.h"
#include "features/notifications/notification_card.h"
#include "features/notifications/notifications_screen.h"
#include "features/notifications/telegram_card.h"
#include "local_service/local_service.h"
#include "support/app/fake_host.h"
#include "support/daily_log.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "support/wait_until.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

class Inbox : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        const BackendState::TokenPair tokens = service.backend().issueTokens(demo());
        test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));
        root = std::make_unique<ZelmoVpnApp>();
        root->resize(1200, 720);
        root->show();
        ASSERT_TRUE(test::waitUntil([&] { return root->loaded(); }, 10000));
    }
    void TearDown() override {
        root.reset();
        test::waitFor(TokenStorage::clear());
        qunsetenv("ZELMO_TEST_CA_FILE");
    }

    BackendAccount &demo() { return service.backend().demoAccount(); }
    NotificationsScreen *show() {
        auto *screen = new NotificationsScreen;
        root->navigator()->push(screen);
        settle(screen);
        return screen;
    }
    void settle(NotificationsScreen *screen) {
        EXPECT_TRUE(test::waitUntil(
            [&] { return screen->loadState() != NotificationsScreen::LoadState::loading; }, 10000));
    }
    int requests(const char *path) const {
        return static_cast<int>(service.requestsTo(QString::fromLatin1(path)).size());
    }
    void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    FakeHost host;
    LocalService service;
    std::unique_ptr<ZelmoVpnApp> root;
};

} // namespace

TEST_F(Inbox, ListsTheMessagesInTheBackendsOrderAndMarksAnUnreadOneRead) {
    service.backend().addNotification(demo(), QStringLiteral("Second"), QStringLiteral("b"));
    BackendNotification &read =
        service.backend().addNotification(demo(), QStringLiteral("Read one"), QStringLiteral("c"));
    read.readAt = DateTime::now();
    NotificationsScreen *screen = show();
    ASSERT_EQ(screen->loadState(), NotificationsScreen::LoadState::loaded);
    QStringList titles;
    for (NotificationCard *card : screen->cards())
        titles.append(card->notification().title);
    QStringList expected;
    for (const BackendNotification &n : demo().notifications)
        expected.append(n.title);
    EXPECT_EQ(titles, expected);
    ASSERT_NE(screen->telegramCard(), nullptr);

    NotificationCard *readCard = nullptr;
    NotificationCard *unreadCard = nullptr;
    for (NotificationCard *card : screen->cards()) {
        if (card->notification().title == "Read one")
            readCard = card;
        if (card->notification().title == "Second")
            unreadCard = card;
    }
    ASSERT_TRUE(readCard && unreadCard);
    EXPECT_FALSE(readCard->unread());
    EXPECT_EQ(readCard->borderColour(), AppPalette::current().outline);
    EXPECT_NE(unreadCard->fillColour(), AppPalette::current().surface);

    tap(readCard);
    QTest::qWait(200);
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/user/notifications/%1/read").arg(read.id)).size(), 0);
    const qint64 id = unreadCard->notification().id;
    tap(unreadCard);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return service.requestsTo(QStringLiteral("/api/user/notifications/%1/read").arg(id)).size() == 1;
        },
        5000));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (NotificationCard *card : screen->cards())
                if (card->notification().id == id)
                    return !card->unread();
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
    const int loadsBefore = requests("/api/user/notifications");
    tap(screen->markAllButton());
    ASSERT_TRUE(test::waitUntil([&] { return requests("/api/user/notifications/read-all") == 1; }, 5000));
    EXPECT_TRUE(
        test::waitUntil([&] { return requests("/api/user/notifications") == loadsBefore + 1; }, 5000));
}

TEST_F(Inbox, AFailedLoadOffersRetryAndNeverAsksForTelegram) {
    service.addRoute("GET", QStringLiteral("/api/user/notifications"), [](const LocalRequest &) {
        return LocalResponse::raw(500, R"({"success":false,"message":"down","data":null})",
                                  "application/json");
    });
    NotificationsScreen *screen = show();
    EXPECT_EQ(screen->loadState(), NotificationsScreen::LoadState::failed);
    ASSERT_NE(screen->emptyMessage(), nullptr);
    EXPECT_EQ(screen->emptyMessage()->message(), "Could not load notifications");
    EXPECT_EQ(screen->telegramCard(), nullptr);
    EXPECT_EQ(requests("/api/user/telegram-link"), 0);
    ASSERT_NE(screen->emptyMessage()->action(), nullptr);
    tap(screen->emptyMessage()->action());
    EXPECT_TRUE(test::waitUntil([&] { return requests("/api/user/notifications") == 2; }, 5000));
}

TEST_F(Inbox, TelegramCodeIsShownAndCopiedAndTheCardStaysUnlinked) {
    demo().telegram.reset();
    NotificationsScreen *screen = show();
    TelegramCard *card = screen->telegramCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->button()->label(), "Connect Telegram");
    tap(card->button());
    AlertCard *dialog = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (dialog = root->overlays()->findChild<AlertCard *>()) != nullptr; }, 5000));
    EXPECT_TRUE(card->button()->busy());
    EXPECT_EQ(dialog->title(), "Telegram connection code");
    const QString command = dialog->findChild<QLabel *>(QStringLiteral("telegram-link-command"))->text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/link \\d{8}$")).match(command).hasMatch())
        << command.toStdString();
    // "Copy" carries the copy icon before its label, in the label's colour.
    QPushButton *copy = dialog->buttonWithText(QStringLiteral("Copy"));
    ASSERT_NE(copy, nullptr);
    ASSERT_FALSE(copy->icon().isNull());
    const QSize iconSize = copy->iconSize();
    EXPECT_EQ(
        copy->icon().pixmap(iconSize).toImage().convertToFormat(QImage::Format_ARGB32),
        AppIcon::pixmap(QStringLiteral("content-copy"), iconSize.width(), AppPalette::current().primaryText)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32));
    QTest::mouseClick(dialog->buttons().first(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return root->overlays()->findChild<AlertCard *>() == nullptr; }, 3000));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), command);
    EXPECT_TRUE(test::waitUntil([&] { return !card->button()->busy(); }, 3000));
    EXPECT_EQ(card->button()->label(), "Connect Telegram");
    EXPECT_EQ(requests("/api/user/telegram-link"), 1) << "not fetched again";
}

TEST_F(Inbox, ALinkedAccountShowsItsHandleAndDisconnects) {
    struct Case {
        std::optional<BackendTelegramLink> link;
        QString handle;
    };
    // The backend sends what it knows; an empty name counts as none.
    const std::vector<Case> cases{
        {BackendTelegramLink{QStringLiteral("zelmo_fan"), QStringLiteral("Sam")},
         QStringLiteral("@zelmo_fan")},
        {BackendTelegramLink{QString(), QStringLiteral("Sam")}, QStringLiteral("@Sam")},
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
        root->navigator()->pop();
    }
    NotificationsScreen *screen = show();
    tap(screen->telegramCard()->button());
    ASSERT_TRUE(test::waitUntil([&] { return !demo().telegram.has_value(); }, 5000));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return screen->telegramCard() && screen->telegramCard()->button()->label() == "Connect Telegram";
        },
        10000));
}

TEST_F(Inbox, TimesUseTheLocalesDigitsInOnePattern) {
    const DateTime time = *DateTime::parse(QStringLiteral("2026-03-07T23:30:00Z"));
    const QString en = NotificationCard::formatTime(time, QStringLiteral("en"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} · \\d{2}:\\d{2}$")).match(en).hasMatch())
        << en.toStdString();
    const QDateTime local = QDateTime(QDate(2026, 3, 7), QTime(23, 30), QTimeZone::utc()).toLocalTime();
    EXPECT_TRUE(en.startsWith(QString::number(local.date().year())));
    QString fa = NotificationCard::formatTime(time, QStringLiteral("fa"));
    for (QChar &c : fa)
        if (c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9)
            c = QChar(u'0' + (c.unicode() - 0x06F0));
    EXPECT_EQ(fa, en) << "the same moment in Persian digits";
}
