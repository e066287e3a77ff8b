/*
 * Runs the whole app against a local service and checks that a screen reader and a keyboard can
 * work it. The helpers walk Qt's accessibility tree and the widget tree side by side and list
 * controls without a name and widgets that react to a tap or Tab but read as nothing usable. The
 * AccessibleApp fixture prepares the environment before the window is created, since the app gets
 * its server addresses from there, and then lets tests find controls by role and name, press them
 * or reach them with Tab. The tests go through the pages in this way, then check language changes,
 * focus and the focus ring.
 */
#include "app/zelmo_vpn_app.h"
#include "core/storage/token_storage.h"
#include "features/account/account_screen.h"
#include "features/auth/auth_input_field.h"
#include "features/auth/auth_password_field.h"
#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "features/home/widgets/connection_card.h"
#include "features/home/widgets/dashboard_map_card.h"
#include "features/home/widgets/dashboard_view.h"
#include "features/home/widgets/left_sidebar.h"
#include "features/home/widgets/locations_view.h"
#include "features/home/widgets/map_button.h"
#include "features/notifications/notifications_screen.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_widgets.h"
#include "features/settings/split_tunnel_screen.h"
#include "local_service/local_service.h"
#include "support/app/accessible_event_log.h"
#include "support/app/fake_host.h"
#include "support/app/shown_app.h"
#include "support/app/widget_input.h"
#include "support/qstring_printer.h"
#include "support/stand_in_commands.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/l10n/gen/accessibility_texts.h"
#include "ui/l10n/gen/dashboard_texts.h"
#include "ui/l10n/gen/home_texts.h"
#include "ui/l10n/gen/locations_texts.h"
#include "ui/l10n/gen/login_texts.h"
#include "ui/locale_controller.h"
#include "ui/theme_scope.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/toggle_switch.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>

namespace {

// The widgets whose accessibility another change rewrites: the drawer's server rows (with their
// stars) and the inbox's cards. They and what they hold are listed, not failed.
const QStringList kExemptClasses = {QStringLiteral("ServerListItem"), QStringLiteral("NotificationCard")};

// The roles of something a person presses, toggles, selects or types into.
bool isControlRole(QAccessible::Role role) {
    // Roles not listed here are treated as plain content: they need no name, and a tappable widget
    // with such a role is reported unless it holds a control. A new kind of control has to be
    // added here, or the checks pass over its missing name.
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

// The search goes up through the parents, so everything inside an exempt widget is exempt too.
// Since inherits also accepts base classes, a subclass of a listed class counts as well.
bool isExempt(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget())
        for (const QString &name : kExemptClasses)
            if (w->inherits(name.toLatin1().constData()))
                return true;
    return false;
}

// Builds the text for failure messages, for example: QLineEdit#email role=0x2a name="Email". A
// node without a widget of its own, such as a chip painted by its parent, is described through the
// parent's class.
QString describe(QAccessibleInterface *node) {
    const QWidget *widget = qobject_cast<QWidget *>(node->object());
    return QStringLiteral("%1 role=0x%2 name=\"%3\"")
        .arg(widget
                 ? QString::fromLatin1(widget->metaObject()->className()) +
                       (widget->objectName().isEmpty() ? QString() : QLatin1Char('#') + widget->objectName())
                 : QStringLiteral("(item of %1)")
                       .arg(node->parent() && node->parent()->object()
                                ? QString::fromLatin1(node->parent()->object()->metaObject()->className())
                                : QStringLiteral("?")))
        .arg(static_cast<int>(node->role()), 0, 16)
        .arg(node->text(QAccessible::Name));
}

// One visible node of the tree, with whether it lies inside an exempt widget.
struct Node {
    // A bare pointer to an interface that Qt owns and removes together with its object. Use the
    // node before the widget behind it can be deleted.
    QAccessibleInterface *node;
    bool exempt;
};

// Goes depth first with parents before children, and an invisible node hides its whole subtree.
// The exempt mark is handed down because items without a widget cannot be tested by isExempt
// themselves. The depth limit of 60 ends the walk if a faulty tree leads back into itself.
void collect(QAccessibleInterface *node, bool exempt, QList<Node> &out, int depth = 0) {
    if (!node || !node->isValid() || node->state().invisible || depth > 60)
        return;
    const QWidget *widget = qobject_cast<QWidget *>(node->object());
    exempt = exempt || (widget && isExempt(widget));
    out.append({node, exempt});
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), exempt, out, depth + 1);
}

QList<Node> walk(QWidget *top) {
    QList<Node> nodes;
    collect(QAccessible::queryAccessibleInterface(top), false, nodes);
    return nodes;
}

// Looks at all levels below the node but not at the node itself, and skips invisible children, so
// a hidden button does not make its container usable.
bool holdsControl(QAccessibleInterface *node) {
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (child && !child->state().invisible && (isControlRole(child->role()) || holdsControl(child)))
            return true;
    }
    return false;
}

// What a person using a screen reader could not use: a control without a name, and a widget that
// takes taps (the pointing hand) or the keyboard focus while reading as no control at all.
QStringList problemsOf(QWidget *top, QStringList *exempted = nullptr) {
    // Works in two passes, because each sees what the other cannot: the accessibility tree holds
    // items that are no widgets, and the widget list holds widgets that never made it into that
    // tree.
    QStringList problems;
    // Filled by the first pass with every object the walk reached; the second pass uses it to tell
    // a missing widget from one with the wrong role.
    QSet<QObject *> seen;
    for (const Node &n : walk(top)) {
        seen.insert(n.node->object());
        // A name made only of spaces counts as none, since nothing would be read aloud.
        if (!isControlRole(n.node->role()) || !n.node->text(QAccessible::Name).trimmed().isEmpty())
            continue;
        (n.exempt ? (exempted ? *exempted : problems) : problems)
            .append(QStringLiteral("no name: ") + describe(n.node));
    }
    // findChildren leaves out the widget it is called on, so the top one is added by hand.
    QList<QWidget *> widgets = top->findChildren<QWidget *>();
    widgets.prepend(top);
    for (QWidget *widget : std::as_const(widgets)) {
        // Separate windows inside the hierarchy are left out, and so is whatever is hidden
        // relative to the top widget.
        if (!widget->isVisibleTo(top) || widget->isWindow())
            continue;
        // A widget without a cursor of its own reports its parent's, so the attribute is checked
        // first; otherwise each label inside a tappable card would count as tappable too.
        const bool tappable =
            widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
        // The policy is tested by its Tab bit, so StrongFocus counts and ClickFocus does not.
        // Disabled widgets are left out because Tab skips them.
        const bool focusable = (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled();
        if (!tappable && !focusable)
            continue;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
        const QString what = describe(node);
        // Without a list for exempted findings they count as ordinary problems, so a caller has to
        // ask for the exemption.
        QStringList &list = isExempt(widget) && exempted ? *exempted : problems;
        // A container passes when a control lies somewhere inside it. A scroll area passes too if
        // it takes only the keyboard focus, which is of use for scrolling, but not if it also
        // shows the pointing hand.
        if (!seen.contains(widget))
            list.append(QStringLiteral("not in the tree: ") + what);
        else if (!isControlRole(node->role()) && !holdsControl(node) &&
                 !(focusable && !tappable && qobject_cast<QAbstractScrollArea *>(widget)))
            list.append(QStringLiteral("no control role: ") + what);
    }
    return problems;
}

// Exempt controls are left out, so the minimum a page must reach is met by the checked controls
// alone.
int countControls(QWidget *top) {
    int count = 0;
    for (const Node &n : walk(top))
        count += isControlRole(n.node->role()) && !n.exempt ? 1 : 0;
    return count;
}

// Role and name must both match exactly, and the first match in tree order wins when several
// controls share them.
QAccessibleInterface *find(QWidget *top, QAccessible::Role role, const QString &name) {
    for (const Node &n : walk(top))
        if (n.node->role() == role && n.node->text(QAccessible::Name) == name)
            return n.node;
    return nullptr;
}

QString text(const L10nText &pair, bool persian = false) {
    return QString::fromUtf16(persian ? pair.fa : pair.en);
}

// Holds the surroundings of one app run: the local service, the replaced system commands and the
// window. Each test calls startApp itself, so it can choose between the sign-in page and the home
// page.
class AccessibleApp : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes the app's stored files before it starts, so that settings changed by one test,
        // such as the kill switch, do not carry over to the next.
        QDir(qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN")).removeRecursively();
        // Makes Qt behave as if an assistive program were connected, without needing one on the
        // machine.
        QAccessible::setActive(true);
        service.start();
        // The service has to be started before this line, as its address is read here, and the
        // variables have to be set before startApp creates the window.
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        // All eight addresses of outside services lead to the same local one, so lookups, speed
        // tests and update checks made through them stay on this machine.
        for (const char *name : {"ZELMO_HTTP_204_URL", "ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL",
                                 "ZELMO_GEO_GEOJS_URL", "ZELMO_SPEED_TEST_URL", "ZELMO_DNS_LEAK_TEST_URL",
                                 "ZELMO_RELEASE_API_URL", "ZELMO_RELEASE_DOWNLOAD_URL"})
            qputenv(name, service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_FLAG_IMAGES_URL", service.url(QStringLiteral("/flags")).toString().toUtf8());
        // Not an administrator: Connect answers with a dialog and starts no tunnel.
        commands.add(StandInRule::forProgram(QStringLiteral("powershell"))
                         .scriptContains(QStringLiteral("IsInRole"))
                         .output("False"));
        commands.add(StandInRule::forProgram(QStringLiteral("powershell")));
        // A query for a scheduled task is answered with a failing exit code, so the result does
        // not depend on the tasks registered on the machine.
        commands.add(StandInRule::forProgram(QStringLiteral("schtasks"))
                         .argsContain(QStringLiteral("/Query"))
                         .exitCode(1));
    }
    void TearDown() override {
        // The window goes first, while the service and the variables are still in place; the event
        // loop then runs a little longer so that work left by the closing can finish.
        root.reset();
        test::runFor(300);
        // Without this, a later test that starts signed out could find the tokens of this one.
        test::waitFor(TokenStorage::clear());
        for (const char *name :
             {"ZELMO_TEST_CA_FILE", "ZELMO_HTTP_204_URL", "ZELMO_GEO_IPWHOIS_URL", "ZELMO_GEO_IPAPI_URL",
              "ZELMO_GEO_GEOJS_URL", "ZELMO_SPEED_TEST_URL", "ZELMO_DNS_LEAK_TEST_URL",
              "ZELMO_RELEASE_API_URL", "ZELMO_RELEASE_DOWNLOAD_URL", "ZELMO_FLAG_IMAGES_URL"})
            qunsetenv(name);
    }

    void startApp(bool signedIn) {
        // The tokens are issued by the service and stored before the window exists, so the app
        // finds them at its start and no sign-in form has to be filled in.
        if (signedIn) {
            const BackendState::TokenPair tokens =
                service.backend().issueTokens(service.backend().demoAccount());
            test::waitFor(TokenStorage::saveTokens(tokens.accessToken, tokens.refreshToken));
        }
        root = test::showLoadedApp();
        ASSERT_NE(root, nullptr);
        // Keyboard focus belongs to the active window; without one QApplication::focusWidget() is
        // null and tabTo could not follow the focus.
        QApplication::setActiveWindow(root.get());
        if (!signedIn)
            return;
        // The condition also stores what it finds, so home is set once the wait succeeds. An
        // assertion that fails here ends only startApp, not the test that called it.
        ASSERT_TRUE(
            test::waitUntil([&] { return (home = root->findChild<HomeScreen *>()) != nullptr; }, 10000));
        // Both the server list and the user must have arrived, since pages and names built from
        // them would otherwise change during a check.
        ASSERT_TRUE(
            test::waitUntil([&] { return !home->loadingServers() && home->user().has_value(); }, 10000));
    }

    // Walks the window and fails on every control a screen reader could not use.
    void expectUsable(const char *page, int atLeast) {
        // Handles events already queued, so that a name or a visibility changed just before is
        // what the walk sees.
        QCoreApplication::processEvents();
        QStringList exempted;
        const QStringList problems = problemsOf(root.get(), &exempted);
        EXPECT_TRUE(problems.isEmpty())
            << page << ":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
        // An empty or hidden window would have no problems either; the minimum count shows that
        // the page was really there to be checked.
        EXPECT_GE(countControls(root.get()), atLeast) << page;
        for (const QString &line : std::as_const(exempted))
            std::cout << "[ exempt ] " << page << ": " << line.toStdString() << '\n';
    }

    // A control that is not found is recorded as a failure here, and null is returned, so callers
    // can go on to press or test the result.
    QAccessibleInterface *control(QAccessible::Role role, const QString &name) {
        QCoreApplication::processEvents();
        QAccessibleInterface *node = find(root.get(), role, name);
        EXPECT_NE(node, nullptr) << "no control of role 0x" << std::hex << role << " named "
                                 << name.toStdString();
        return node;
    }

    // Uses the action interface, as a screen reader does, and not a mouse event. A null node ends
    // the function with a failure of its own.
    static void press(QAccessibleInterface *node) {
        ASSERT_NE(node, nullptr);
        QAccessibleActionInterface *actions = node->actionInterface();
        ASSERT_NE(actions, nullptr) << describe(node).toStdString();
        const QStringList names = actions->actionNames();
        ASSERT_FALSE(names.isEmpty()) << describe(node).toStdString();
        // A control that can be toggled is toggled; for the others the press action is used.
        actions->doAction(names.contains(QAccessibleActionInterface::toggleAction())
                              ? QAccessibleActionInterface::toggleAction()
                              : QAccessibleActionInterface::pressAction());
    }

    // Presses Tab until the focus is on the widget; false when the chain never reaches it.
    bool tabTo(QWidget *target) {
        // The focus is checked before each key, so a target that already has it succeeds without
        // any Tab. The limit ends the loop when the focus circles without reaching the target.
        for (int i = 0; i < 300; ++i) {
            if (QApplication::focusWidget() == target)
                return true;
            // At the beginning no widget may have the focus; the key then goes to the window
            // itself.
            QWidget *from = QApplication::focusWidget() ? QApplication::focusWidget() : root.get();
            QTest::keyClick(from, Qt::Key_Tab);
        }
        return QApplication::focusWidget() == target;
    }

    void navigate(const L10nText &destination) {
        press(control(QAccessible::PageTab, text(destination)));
        QCoreApplication::processEvents();
    }

    // Gives null while no card is open, which lets tests poll it; pending events are handled first
    // so that a card just requested can appear.
    AlertCard *dialog() const {
        QCoreApplication::processEvents();
        return root->overlays()->findChild<AlertCard *>();
    }

    FakeHost host;
    LocalService service;
    StandInCommands commands;
    test::WindowChromeOn chrome;
    std::unique_ptr<ZelmoVpnApp> root;
    // A guarded pointer, which turns null by itself when the app deletes the page, for example as
    // the window is closed.
    QPointer<HomeScreen> home;
};

TEST_F(AccessibleApp, SignInPageNamesEveryControl) {
    // No tokens are stored, so startApp returns as soon as the window is shown, without waiting
    // for a home page.
    startApp(false);
    expectUsable("sign-in", 8);
    EXPECT_NE(control(QAccessible::Button, text(kLogIn)), nullptr);
    EXPECT_NE(control(QAccessible::Button, QStringLiteral("Language: EN")), nullptr);
}

TEST_F(AccessibleApp, EveryMainPageNamesEveryControl) {
    startApp(true);
    expectUsable("home dashboard", 20);
    // Covers one control of each kind by role as well as name: a switch that read as a plain
    // button would be found by name but still fail here.
    for (const auto &[role, name] : std::vector<std::pair<QAccessible::Role, QString>>{
             {QAccessible::Button, text(home_texts::kConnect)},
             {QAccessible::ButtonMenu, text(home_texts::kConnectionOptions)},
             {QAccessible::PageTab, text(home_texts::kDashboard)},
             {QAccessible::CheckBox, text(home_texts::kKillSwitch)},
             {QAccessible::Button, QStringLiteral("Minimize")},
             {QAccessible::Button, QStringLiteral("Close")}})
        EXPECT_NE(control(role, name), nullptr);
    // The selected state has to follow the page: Dashboard now, and Tools after the step below.
    EXPECT_TRUE(control(QAccessible::PageTab, text(home_texts::kDashboard))->state().selected);

    navigate(home_texts::kTools);
    ASSERT_EQ(home->destination(), NavDestination::tools);
    ASSERT_NE(home->toolsView(), nullptr);
    expectUsable("tools", 15);
    EXPECT_TRUE(control(QAccessible::PageTab, text(home_texts::kTools))->state().selected);

    navigate(home_texts::kLocations);
    ASSERT_TRUE(test::waitUntil([&] { return home->locationsView() != nullptr; }, 5000));
    // The view exists before it has settled, so the event loop runs on for a moment before the
    // controls are counted.
    test::runFor(400);
    expectUsable("locations", 10);
    EXPECT_NE(control(QAccessible::PageTab, text(locations_texts::kAllLocations)), nullptr);
    EXPECT_NE(control(QAccessible::CheckBox, text(locations_texts::kFastestFirst)), nullptr);
    // The dashboard check above also finds a button called "Close", and the first match in tree
    // order is taken; the wait that follows shows that the press closed the locations.
    press(control(QAccessible::Button, QStringLiteral("Close")));
    ASSERT_TRUE(test::waitUntil([&] { return !home->locationsOpen(); }, 5000));
    test::runFor(400);

    navigate(home_texts::kSplitTunnel);
    ASSERT_TRUE(test::waitUntil([&] { return root->findChild<SplitTunnelScreen *>() != nullptr; }, 5000));
    test::runFor(400);
    expectUsable("split tunnel", 4);
    int modes = 0;
    // Only checkable radio buttons count, so the choice between split tunnel modes must be offered
    // as a real choice with at least two entries.
    for (const Node &n : walk(root.get()))
        modes += n.node->role() == QAccessible::RadioButton && n.node->state().checkable ? 1 : 0;
    EXPECT_GE(modes, 2);

    navigate(home_texts::kNotifications);
    auto *inbox = root->findChild<NotificationsScreen *>();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // Looked up again on each poll, because the screen may not exist at the first look.
            // Waiting for the loading state to end makes the walk see the inbox's final content.
            inbox = root->findChild<NotificationsScreen *>();
            return inbox && inbox->loadState() != NotificationsScreen::LoadState::loading;
        },
        10000));
    test::runFor(400);
    expectUsable("inbox", 3);

    navigate(home_texts::kSettings);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            // The autostart row reads its value after the page opens; the page is walked only when
            // that has finished.
            auto *panel = root->findChild<SettingsScreen *>();
            return panel && !panel->autostartRow()->loading();
        },
        10000));
    test::runFor(400);
    expectUsable("settings", 10);
}

TEST_F(AccessibleApp, AccountPageAndItsDialogNameEveryControl) {
    startApp(true);
    // The expected name joins the user's display name and the plan, for example "Name, " followed
    // by the plan's text, so the button tells both without being opened.
    press(control(QAccessible::Button,
                  LeftSidebar::displayName(home->user()) + QStringLiteral(", ") +
                      text(home->user()->isPro() ? home_texts::kProPlan : home_texts::kFreePlan)));
    ASSERT_TRUE(test::waitUntil([&] { return root->findChild<AccountScreen *>() != nullptr; }, 5000));
    test::runFor(500);
    expectUsable("account", 5);
    press(control(QAccessible::Button, QStringLiteral("Change password")));
    test::runFor(400);
    expectUsable("change password dialog", 4);
    // Counted over the whole window: the dialog must expose at least two text fields as editable,
    // not just draw them.
    int fields = 0;
    for (const Node &n : walk(root.get()))
        fields += n.node->role() == QAccessible::EditableText ? 1 : 0;
    EXPECT_GE(fields, 2);
}

TEST_F(AccessibleApp, NamesFollowTheLanguage) {
    startApp(true);
    // The language is switched while the page is open, so names stored once at creation would stay
    // English and be caught.
    test::waitFor(ThemeScope::localeOf(root.get())->setLocale(QStringLiteral("fa")));
    test::runFor(200);
    EXPECT_NE(control(QAccessible::Button, text(home_texts::kConnect, true)), nullptr);
    EXPECT_NE(control(QAccessible::PageTab, text(home_texts::kDashboard, true)), nullptr);
    EXPECT_NE(control(QAccessible::Button, QStringLiteral("بستن")), nullptr);
    // The English name must be gone as well; finding only the Persian one would not rule out a
    // second, stale control.
    EXPECT_EQ(find(root.get(), QAccessible::Button, text(home_texts::kConnect)), nullptr);
    expectUsable("home dashboard in Persian", 20);
    test::waitFor(ThemeScope::localeOf(root.get())->setLocale(QStringLiteral("en")));
}

TEST_F(AccessibleApp, TabReachesConnectAndSpaceConnects) {
    startApp(true);
    QWidget *connect = home->connectionCard()->connectButton();
    ASSERT_TRUE(tabTo(connect));
    // Where the keyboard is shows: a ring over the button while it has the focus from Tab.
    const auto ringShown = [&] {
        // The ring is a direct child widget of the button, so any visible direct child is taken as
        // the ring.
        const QList<QWidget *> children = connect->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        return std::any_of(children.begin(), children.end(), [](QWidget *w) { return w->isVisible(); });
    };
    EXPECT_TRUE(ringShown());
    QTest::keyClick(connect, Qt::Key_Space);
    // Not an administrator: the tap's answer is the dialog that asks for the rights.
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 10000));
    EXPECT_EQ(dialog()->title(), text(home_texts::kAdminTitle));
    // With the dialog open the button no longer has the focus, and its ring must not stay behind.
    EXPECT_FALSE(ringShown());
}

TEST_F(AccessibleApp, EnterOnASidebarDestinationOpensItAndReportsTheSelection) {
    startApp(true);
    SidebarRow *tools = nullptr;
    // Rows are matched by their visible label, so the test does not depend on their order in the
    // sidebar.
    for (SidebarRow *row : home->sidebar()->rows())
        if (row->label() == text(home_texts::kTools))
            tools = row;
    ASSERT_NE(tools, nullptr);
    ASSERT_TRUE(tabTo(tools));
    QTest::keyClick(tools, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(home->destination(), NavDestination::tools);
    // The state is read through the accessibility interface and not from the row, so this fails if
    // the page changes but the selection is not reported.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(tools);
    EXPECT_EQ(node->role(), QAccessible::PageTab);
    EXPECT_TRUE(node->state().selected);
    // Opening Tools must also take the selection from Dashboard, or a screen reader would report
    // two current pages.
    EXPECT_FALSE(control(QAccessible::PageTab, text(home_texts::kDashboard))->state().selected);
}

TEST_F(AccessibleApp, SpaceOnTheKillSwitchRowTogglesItAndReportsTheCheck) {
    startApp(true);
    QAccessibleInterface *kill = control(QAccessible::CheckBox, text(home_texts::kKillSwitch));
    ASSERT_NE(kill, nullptr);
    EXPECT_TRUE(kill->state().checkable);
    // The switch has to start unchecked; otherwise the final check could pass without any change.
    ASSERT_FALSE(kill->state().checked);
    // Tab works on widgets, so the row behind the accessible node is needed here.
    auto *row = qobject_cast<QWidget *>(kill->object());
    ASSERT_TRUE(tabTo(row));
    QTest::keyClick(row, Qt::Key_Space);
    // The switch asks first; the dialog's own buttons answer through the same interface.
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 10000));
    EXPECT_EQ(dialog()->title(), text(home_texts::kKillSwitchTitle));
    // The check may only appear after the answer, so the last wait covers the whole path from the
    // key through the dialog to the reported state.
    press(control(QAccessible::Button, text(home_texts::kOk)));
    ASSERT_TRUE(test::waitUntil([&] { return kill->state().checked; }, 10000));
}

TEST_F(AccessibleApp, SettingsSwitchAndChipsWorkFromTheKeyboard) {
    startApp(true);
    navigate(home_texts::kSettings);
    SettingsScreen *panel = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            panel = root->findChild<SettingsScreen *>();
            return panel && !panel->autostartRow()->loading();
        },
        10000));
    test::runFor(400);
    // The switch: named after its row, a check box that Space turns on.
    ToggleSwitch *toggle = panel->notificationsRow()->toggle();
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(toggle);
    EXPECT_EQ(node->role(), QAccessible::CheckBox);
    EXPECT_EQ(node->text(QAccessible::Name), panel->notificationsRow()->lead()->title());
    // The starting value is remembered instead of assumed, so the test only asks that Space
    // changes it.
    const bool before = node->state().checked;
    ASSERT_TRUE(tabTo(toggle));
    QTest::keyClick(toggle, Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return node->state().checked != before; }, 10000));
    // The theme chips: the arrows move among them, Enter chooses; the chosen one reads as checked.
    Segmented *chips = nullptr;
    // Several chip groups may be on the page; the one for the theme is recognised by its "Dark"
    // label.
    for (Segmented *s : panel->findChildren<Segmented *>())
        if (s->labels().contains(QStringLiteral("Dark")))
            chips = s;
    ASSERT_NE(chips, nullptr);
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(chips);
    ASSERT_GE(group->childCount(), 2);
    const int chosen = chips->selected();
    // Picks the other of the first two chips: 0 gives 1 and 1 gives 0. This needs the chosen index
    // to be 0 or 1.
    const int next = 1 - chosen;
    // The chips are children of the group in the tree, with indexes that match the labels and the
    // selection, so each has a role, name and checked state of its own.
    EXPECT_EQ(group->child(chosen)->role(), QAccessible::RadioButton);
    EXPECT_TRUE(group->child(chosen)->state().checked);
    EXPECT_EQ(group->child(next)->text(QAccessible::Name), chips->labels().at(next));
    ASSERT_TRUE(tabTo(chips));
    QTest::keyClick(chips, Qt::Key_Right);
    QTest::keyClick(chips, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return chips->selected() == next; }, 5000));
    EXPECT_TRUE(group->child(next)->state().checked);
    // Choosing one chip has to clear the other, as a radio group may report only one as checked.
    EXPECT_FALSE(group->child(chosen)->state().checked);
}

// Signing in from the keyboard: the home page itself takes the focus from the sign-in page. The
// Tab order does not pick a control for it (a caption button above the pages, or the first row
// of the sidebar), which would be ringed as if Tab had been pressed.
TEST_F(AccessibleApp, AfterSigningInTheKeyboardIsOnTheHomePage) {
    startApp(false);
    LoginScreen *login = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] { return (login = qobject_cast<LoginScreen *>(root->navigator()->top())) != nullptr; }, 10000));
    login->identifierField()->setText(QStringLiteral("demo"));
    login->passwordField()->setText(service.backend().options().demoPassword);
    QWidget *password = login->passwordField()->input();
    // The focus goes to the inner input and not to the field around it, because the Return key
    // below is sent to that input.
    password->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(password->hasFocus());
    // Collects the class of each widget that gets the focus, or "none", so a short stop on another
    // control is seen even if the focus ends up right.
    QStringList reached;
    // The watch ends with this scope, also when an assertion leaves it early: a focus change
    // while the page is torn down would otherwise write to a list that is gone.
    QObject watching;
    const QMetaObject::Connection watch =
        QObject::connect(qApp, &QApplication::focusChanged, &watching, [&](QWidget *, QWidget *now) {
            reached.append(now ? QString::fromLatin1(now->metaObject()->className())
                               : QStringLiteral("none"));
        });
    test::keyPress(password, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil(
        [&] {
            home = qobject_cast<HomeScreen *>(root->navigator()->top());
            return home != nullptr;
        },
        15000));
    // Focus changes still waiting in the queue are let through before the watch ends, so a late
    // jump to a control would be recorded.
    QCoreApplication::processEvents();
    QObject::disconnect(watch);
    EXPECT_EQ(QApplication::focusWidget(), home);
    // Exactly one entry is allowed: the focus goes straight from the sign-in page to the home
    // page, with no gap of "none" and no control in between.
    EXPECT_EQ(reached, QStringList{QString::fromLatin1(home->metaObject()->className())});
    QWidget *minimize =
        qobject_cast<QWidget *>(control(QAccessible::Button, QStringLiteral("Minimize"))->object());
    ASSERT_NE(minimize, nullptr);
    // The ring is a direct child widget, as on the connect button, so none of these children may
    // be visible.
    const QList<QWidget *> rings = minimize->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    EXPECT_TRUE(std::none_of(rings.begin(), rings.end(), [](QWidget *w) { return w->isVisible(); }))
        << "no ring on Minimize";
}

// The ring a painted control shows while Tab is on it is its drawing, not a child a screen
// reader could reach.
TEST_F(AccessibleApp, AFocusRingIsNoAccessibleChild) {
    startApp(true);
    QWidget *connect = home->connectionCard()->connectButton();
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(connect);
    // Taken before Tab gives the focus, as the number to compare with once the ring is showing.
    const int children = button->childCount();
    ASSERT_TRUE(tabTo(connect));
    const QList<QWidget *> shown = connect->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Asserted first, because an equal child count would prove nothing if no ring had appeared.
    ASSERT_TRUE(std::any_of(shown.begin(), shown.end(), [](QWidget *w) { return w->isVisible(); }))
        << "the ring shows";
    EXPECT_EQ(button->childCount(), children);
    for (int i = 0; i < button->childCount(); ++i)
        EXPECT_FALSE(button->child(i)->text(QAccessible::Name).isEmpty()) << "child " << i;
    // A point two pixels inside the corner, in screen coordinates as childAt expects. Null means
    // that a screen reader pointing there gets the button and not the ring.
    const QPoint corner = connect->mapToGlobal(QPoint(2, 2));
    EXPECT_EQ(button->childAt(corner.x(), corner.y()), nullptr);
}

// The map's locate and recentre buttons share a tooltip; each is named for what it does, in
// both languages.
TEST_F(AccessibleApp, TheMapsLocateAndRecentreButtonsHaveNamesOfTheirOwn) {
    startApp(true);
    ASSERT_TRUE(test::waitUntil([&] { return root->findChild<DashboardView *>() != nullptr; }, 5000));
    DashboardMapCard *card = root->findChild<DashboardView *>()->mapCard();
    // English comes first and Persian second, so the second round also shows that names and
    // tooltips follow a change of language.
    for (const bool persian : {false, true}) {
        SCOPED_TRACE(persian ? "Persian" : "English");
        test::waitFor(ThemeScope::localeOf(root.get())
                          ->setLocale(persian ? QStringLiteral("fa") : QStringLiteral("en")));
        QCoreApplication::processEvents();
        QAccessibleInterface *locate = QAccessible::queryAccessibleInterface(card->locateButton());
        QAccessibleInterface *recentre = QAccessible::queryAccessibleInterface(card->recentreButton());
        // The locate button's name must differ from its tooltip, while the recentre button uses
        // the same text for both.
        EXPECT_EQ(locate->text(QAccessible::Name), text(accessibility_texts::kRefreshYourLocation, persian));
        EXPECT_EQ(recentre->text(QAccessible::Name), text(kRecentreOnYourLocation, persian));
        EXPECT_EQ(card->locateButton()->toolTip(), text(kRecentreOnYourLocation, persian));
        EXPECT_EQ(card->recentreButton()->toolTip(), text(kRecentreOnYourLocation, persian));
    }
    test::waitFor(ThemeScope::localeOf(root.get())->setLocale(QStringLiteral("en")));
}

} // namespace
