// The quick actions against a screen of their own: what they ask of it and what they show.
#include "core/common/app_error.h"
#include "core/common/await_timer.h"
#include "core/common/detached_task.h"
#include "features/home/home_quick_actions.h"
#include "support/qstring_printer.h"
#include "support/task_failure.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/widgets/app_snack_bar.h"

#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

namespace {

// The values are positions in the list of quick actions, so their order must follow that list. The
// first test ties the two together through the labels.
enum Tile { speed, ipCheck, dnsLeak, refreshIp, reconnect, exportLogs };

// A page with its message host and the view the actions belong to; the host's answers are set
// by each test.
class HomeQuickActionsTest : public ::testing::Test {
protected:
    // The callbacks read the test's fields when they are called, so a test can change the status
    // or an answer after this and the actions see it. The lookups answer at once; only the
    // reconnect waits.
    void SetUp() override {
        messages = new SnackBarHost(&page);
        view = new QWidget(&page);
        host.status = [this] { return status; };
        host.lookUpRealIp = [this]() -> QCoro::Task<bool> {
            ++realLookups;
            co_return realFound;
        };
        host.lookUpTunnelIp = [this]() -> QCoro::Task<bool> {
            ++tunnelLookups;
            co_return tunnelFound;
        };
        host.publicIp = [] { return QStringLiteral("192.0.2.7"); };
        // The count goes up before the wait, so it tells how many were started and not how many
        // ended. The timer keeps the action running until the test lets it go.
        host.reconnect = [this]() -> QCoro::Task<> {
            ++reconnects;
            co_await Await::timeout(reconnectDone);
            if (reconnectFails)
                throw AppError(QStringLiteral("reconnect failed"));
        };
        reconnectDone.setSingleShot(true);
    }

    // Owned by the view, as the screen owns its own.
    HomeQuickActions *make() {
        // The view is the parent and deletes the object, so the bare pointer returned here must
        // not be deleted by a test.
        auto *actions = new HomeQuickActions(host, view);
        // Stores which action was running at each notification, and so keeps their order as well
        // as their number.
        QObject::connect(actions, &HomeQuickActions::changed, actions,
                         [this, actions] { seen.push_back(actions->running().value_or(QString())); });
        return actions;
    }

    // Gives an empty string when no message is showing, so a test can check for silence in the
    // same way as for a text.
    QString message() const {
        SnackBar *bar = messages->current();
        return bar ? bar->text() : QString();
    }
    std::optional<AppSnackBarKind> messageKind() const {
        SnackBar *bar = messages->current();
        return bar ? std::optional(bar->kind()) : std::nullopt;
    }

    QWidget page;
    SnackBarHost *messages = nullptr;
    QWidget *view = nullptr;
    HomeQuickActions::Host host;
    VpnStatus status = VpnStatus::disconnected;
    bool realFound = false;
    bool tunnelFound = false;
    int realLookups = 0;
    int tunnelLookups = 0;
    int reconnects = 0;
    bool reconnectFails = false;
    QTimer reconnectDone;
    // The running key at each notification, empty for none.
    std::vector<QString> seen;
};

TEST_F(HomeQuickActionsTest, OneActionRunsAtATimeAndItsTileIsBusyMeanwhile) {
    status = VpnStatus::connected;
    const auto actions = make();
    // A copy from the time when nothing ran. Its busy flags do not change later, so the list is
    // fetched again once an action is running.
    const std::vector<QuickAction> tiles = actions->_quickActions();
    ASSERT_EQ(tiles.size(), 6u);
    const QStringList labels = {"Speed Test", "IP Check",  "DNS Leak Test",
                                "Refresh IP", "Reconnect", "Export Logs"};
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].label, labels[static_cast<qsizetype>(i)]);
        EXPECT_FALSE(tiles[i].busy);
    }

    // The action runs up to its wait within this call, so its key and the notification can be
    // checked straight away.
    detached::start(tiles[reconnect].onTap());
    EXPECT_EQ(actions->running(), std::optional<QString>("reconnect"));
    EXPECT_EQ(seen, std::vector<QString>{"reconnect"}) << "the views hear of the start";
    const std::vector<QuickAction> during = actions->_quickActions();
    for (size_t i = 0; i < during.size(); ++i)
        EXPECT_EQ(during[i].busy, i == reconnect) << i;

    // Another action meanwhile does nothing at all.
    detached::start(tiles[refreshIp].onTap());
    EXPECT_EQ(actions->running(), std::optional<QString>("reconnect"));
    EXPECT_EQ(realLookups + tunnelLookups, 0);
    EXPECT_EQ(seen.size(), 1u);

    // Lets the waiting reconnect go on as soon as the loop runs.
    reconnectDone.start(0);
    ASSERT_TRUE(test::waitUntil([&] { return !actions->running(); }, 3000));
    EXPECT_EQ(reconnects, 1);
    // Two notifications in all, the key at the start and none at the end; the refused refresh
    // added nothing.
    EXPECT_EQ(seen, (std::vector<QString>{"reconnect", ""}));
    EXPECT_EQ(message(), QString()) << "a reconnect while up shows no message";
    for (const QuickAction &tile : actions->_quickActions())
        EXPECT_FALSE(tile.busy);
}

TEST_F(HomeQuickActionsTest, ReconnectNeedsATunnelAndAFailingOneLeavesNoTileBusy) {
    const auto actions = make();
    // While disconnected the tap ends with a hint and never reaches the host's reconnect.
    test::waitFor(actions->_quickActions()[reconnect].onTap());
    EXPECT_EQ(reconnects, 0);
    EXPECT_EQ(message(), "Connect first, then you can reconnect");
    EXPECT_EQ(messageKind(), AppSnackBarKind::info);

    // Connecting is enough for a reconnect; a full connection is not required.
    status = VpnStatus::connecting;
    reconnectFails = true;
    // Started before the action, but it cannot fire until the loop runs, and by then the action is
    // already waiting on it.
    reconnectDone.start(0);
    EXPECT_THROW(test::waitFor(actions->_quickActions()[reconnect].onTap()), AppError)
        << "the failure goes on to the uncaught-error hook";
    EXPECT_EQ(reconnects, 1);
    EXPECT_FALSE(actions->running().has_value());
    // The first pair is from the refused tap, which also took and released the running key. The
    // second shows that the key is released when the action throws.
    EXPECT_EQ(seen, (std::vector<QString>{"reconnect", "", "reconnect", ""}));
}

TEST_F(HomeQuickActionsTest, RefreshIpAsksTheTunnelOnlyWhileConnectedAndSaysWhetherAnAddressCame) {
    struct Case {
        VpnStatus status;
        bool realFound;
        bool tunnelFound;
        int tunnelLookups;
        bool refreshed;
    };
    // The real address is looked up in every case, the tunnel's only when connected. The second
    // row has a tunnel address on offer and still fails, because it is never asked for. When
    // connected, either address is enough, and only both missing is a failure.
    const Case cases[] = {
        {VpnStatus::disconnected, true, true, 0, true}, {VpnStatus::disconnected, false, true, 0, false},
        {VpnStatus::connecting, false, true, 0, false}, {VpnStatus::connected, false, true, 1, true},
        {VpnStatus::connected, true, false, 1, true},   {VpnStatus::connected, false, false, 1, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        status = c.status;
        realFound = c.realFound;
        tunnelFound = c.tunnelFound;
        realLookups = 0;
        tunnelLookups = 0;
        // Takes away the last row's message, so it cannot pass for this row's.
        messages->hideCurrent();
        // A new object per row, so no running state carries over; the view keeps them all until it
        // goes.
        const auto actions = make();
        test::waitFor(actions->_quickActions()[refreshIp].onTap());
        EXPECT_EQ(realLookups, 1) << index;
        EXPECT_EQ(tunnelLookups, c.tunnelLookups) << index;
        EXPECT_EQ(message(), c.refreshed ? QStringLiteral("Public IP refreshed")
                                         : QStringLiteral("Couldn't refresh your public IP. Check your "
                                                          "connection and try again."))
            << index;
        // The kind is checked next to the text, as a failure has to look like an error and not
        // only read like one.
        EXPECT_EQ(messageKind(), c.refreshed ? AppSnackBarKind::info : AppSnackBarKind::error) << index;
        ++index;
    }
}

} // namespace
