// The home screen against hostile answers of its outside services, and pages that end while their
// own handlers or requests still run.
#include "home_screen_fixture.h"

#include "features/account/account_button.h"
#include "features/account/account_header.h"
#include "features/account/account_screen.h"
#include "features/account/dialog_card.h"
#include "features/account/manage_item.h"
#include "features/home/widgets/dashboard_view.h"
#include "features/home/widgets/tool_tile.h"
#include "features/home/widgets/tools_view.h"
#include "local_service/ip_echo_routes.h"

namespace {

class HomeOutsideDataTest : public HomeScreenTest {
protected:
    DialogCard *accountDialog(const QString &name) const {
        QCoreApplication::processEvents();
        for (DialogCard *card : root->overlays()->findChildren<DialogCard *>())
            if (card->objectName() == name && card->isVisible())
                return card;
        return nullptr;
    }
    void answerIpEcho(QByteArray body) {
        local.addRoute("GET", kIpEchoPath, [body](const LocalRequest &) {
            return LocalResponse::raw(200, body, "application/json");
        });
    }
    // The IP check's dialog text, closing the dialog.
    QString ipCheckText() {
        home->_onNavigate(NavDestination::tools);
        ToolsView *tools = home->toolsView();
        EXPECT_NE(tools, nullptr);
        if (!tools)
            return {};
        tap(tools->tiles()[1]); // IP check
        AlertCard *card = nullptr;
        EXPECT_TRUE(test::waitUntil([&] { return (card = dialog()) != nullptr; }, 10000));
        if (!card)
            return {};
        const QString text = card->contentText();
        tap(card->buttonWithText(QStringLiteral("OK")));
        EXPECT_TRUE(test::waitUntil([&] { return dialog() == nullptr && !home->runningAction(); }, 3000));
        return text;
    }
};

QString isolated(const QString &text) {
    return QChar(0x2068) + text + QChar(0x2069);
}

} // namespace

// The IP echo's "ip" is kept only when it is one IPv4 or IPv6 address; anything else leaves the
// address shown before, and never draws a line of its own on the card or in the dialog.
TEST_F(HomeOutsideDataTest, ThePublicIpIsOnlyEverAnAddress) {
    startApp();
    // The start's own lookup comes in a little after the page.
    ASSERT_TRUE(test::waitUntil([&] { return home->realIp() == "127.0.0.1"; }, 10000))
        << home->realIp().toStdString();
    const QString first = home->realIp();
    const struct {
        QByteArray body;
        QString shown;
    } cases[] = {
        {R"({"ip":"1.2.3.4\nRoute: Connected via VPN"})", first},
        {R"({"ip":"1.2.3.4\n"})", first},
        {R"({"ip":"<b>1.2.3.4</b>"})", first},
        {R"({"ip":"999.1.1.1"})", first},
        {R"({"ip":"1.2.3"})", first},
        {R"({"ip":"2001:DB8::1"})", QStringLiteral("2001:db8::1")},
        {R"({"ip":"fe80::1%eth0"})", QStringLiteral("2001:db8::1")},
        {R"({"ip":"203.0.113.7"})", QStringLiteral("203.0.113.7")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        answerIpEcho(c.body);
        EXPECT_EQ(ipCheckText(),
                  "Public IP: " + isolated(c.shown) + "\nTunnel: traffic is going out directly");
        EXPECT_EQ(home->realIp(), c.shown);
    }
}

// The account page's close button takes the user to the dashboard; the page is freed after its
// handler has returned, never inside it.
TEST_F(HomeOutsideDataTest, TheAccountPageClosesOutsideItsOwnHandler) {
    startApp();
    home->_onNavigate(NavDestination::account);
    QPointer<AccountScreen> page = home->findChild<AccountScreen *>();
    ASSERT_FALSE(page.isNull());
    tap(page->header()->closeButton());
    EXPECT_NE(home->dashboard(), nullptr);
    ASSERT_FALSE(page.isNull()) << "deleted while its close handler ran";
    EXPECT_FALSE(page->isVisible());
    EXPECT_TRUE(test::waitUntil([&] { return page.isNull(); }, 2000));
}

// A deletion that the backend answers only after a Log out has replaced the home screen signs out
// no second time and touches nothing of the screen that is gone.
TEST_F(HomeOutsideDataTest, AnAccountDeletionEndingAfterSignOutDoesNothingMore) {
    startApp();
    int logouts = 0;
    local.addRoute("POST", QStringLiteral("/api/auth/logout"), [&logouts](const LocalRequest &) {
        ++logouts;
        return LocalResponse::json(200, Json::object());
    });
    Fault slowDeletion = Fault::delay(1500);
    slowDeletion.method = "DELETE";
    local.injectFault(QStringLiteral("/api/user/me"), slowDeletion, 1);

    home->_onNavigate(NavDestination::account);
    AccountScreen *page = home->findChild<AccountScreen *>();
    ASSERT_NE(page, nullptr);
    tap(page->manageItems().at(4)); // Delete account
    DialogCard *confirmation = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (confirmation = accountDialog(QStringLiteral("delete-account-dialog"))) != nullptr; },
        5000));
    tap(confirmation->actions()[1]); // Delete permanently
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const LocalRequest &request : local.requestsTo(QStringLiteral("/api/user/me")))
                if (request.method == "DELETE")
                    return true;
            return false;
        },
        5000));

    tap(home->sidebar()->logOutButton());
    ASSERT_TRUE(test::waitUntil([&] { return home.isNull(); }, 10000));
    EXPECT_EQ(logouts, 1);
    // The deletion's answer arrives now, with the home screen gone.
    test::runFor(2500);
    EXPECT_EQ(logouts, 1);
    EXPECT_NE(root->navigator()->findChild<QWidget *>(QStringLiteral("login-screen")), nullptr);
}
