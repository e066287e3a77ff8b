/*
 * Drives the whole app against a fake host, with the window chrome switched on, and checks pixels,
 * geometry and the calls that reach the host. The fixture shows a loaded app for each of its tests
 * and drops it before the process-wide look is reset. Results that come later, such as channel
 * calls and dialogs opening, are waited for with a time limit. The browser opener test at the end
 * stands apart and needs no app.
 */
#include "app/platform_browser_opener.h"
#include "app/splash_page.h"
#include "app/zelmo_vpn_app.h"
#include "app_shell_fixture.h"
#include "bridge/plugin_channels.h"
#include "core/system/browser_opener.h"
#include "support/app/shown_app.h"
#include "support/wait_until.h"
#include "ui/theme_controller.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/slide_over_layer.h"
#include "ui/widgets/text_block.h"
#include "ui/widgets/window_caption_controls.h"
#include "ui/widgets/window_chrome.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QTest>
#include <QToolTip>

#include <memory>

namespace {

class SharedWidgets : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        // Made only after the base SetUp, so that the app starts from cleared preferences and the
        // default look.
        root = test::showLoadedApp();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        root.reset();
        AppShellTest::TearDown();
    }

    // The host and the chrome switch are declared before the root, so they exist before the app is
    // shown and are destroyed after it.
    FakeHost host;
    test::WindowChromeOn chrome;
    std::unique_ptr<ZelmoVpnApp> root;
};

// Renders the widget into an image of its own, so it need not be uncovered on screen. The point is
// in image pixels, which equal widget coordinates at a device pixel ratio of 1.
QColor pixelAt(QWidget *widget, QPoint point) {
    return widget->grab().toImage().pixelColor(point);
}

} // namespace

TEST_F(SharedWidgets, MessageBarSetsArabicScriptRightToLeftAndReplacesTheOneShown) {
    SnackBarHost *messages = SnackBarHost::of(root->navigator());
    ASSERT_EQ(messages, root->messages());

    // The last case mixes scripts: one Arabic-script word sets the whole text right to left, even
    // after a Latin start.
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("Servers updated"), false},
        {QString::fromUtf16(u"سرویس‌ها به‌روزرسانی شدند"), true},
        {QString::fromUtf16(u"Connected to تهران"), true},
    };
    for (const auto &[text, rightToLeft] : cases) {
        AppSnackBar::show(messages, text, AppSnackBarKind::success);
        ASSERT_NE(messages->current(), nullptr);
        EXPECT_EQ(messages->current()->text(), text);
        EXPECT_EQ(messages->current()->rightToLeft(), rightToLeft) << text.toStdString();
        EXPECT_EQ(messages->current()->width(), 440);
    }
    AppSnackBar::show(messages, QStringLiteral("Failed"), AppSnackBarKind::error);
    // findChildren counts hidden widgets too, so the earlier bars must be gone from the tree and
    // not just out of sight.
    EXPECT_EQ(messages->findChildren<SnackBar *>().size(), 1) << "a second bar replaces the first";
    EXPECT_EQ(messages->current()->kindColour().rgba(), 0xFFEF3D45u);

    // A right-to-left text still starts at the left edge of its box: the left half holds ink.
    AppSnackBar::show(messages, QString::fromUtf16(u"اتصال برقرار شد"), AppSnackBarKind::info);
    const QImage picture = messages->current()->grab().toImage();
    // Counts the light pixels, taken as text, in the columns from the first bound up to but not
    // including the second.
    const auto inkIn = [&](int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < picture.height(); ++y)
                ink += picture.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        return ink;
    };
    // In the bar of 440 pixels, columns 50 to 199 must hold text and columns 250 to 389 none; a
    // right-aligned text would do the reverse.
    EXPECT_GT(inkIn(50, 200), 0);
    EXPECT_EQ(inkIn(250, 390), 0);
}

TEST_F(SharedWidgets, CaptionButtonsHideWhilePanelsAreOpen) {
    WindowCaptionControls *controls = root->chrome()->captionControls();
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->isVisible());
    // A push returns the depth before it, so the two give 0 and 1 and leave the depth at 2.
    EXPECT_EQ(WindowChrome::pushCaptionSuppression(), 0);
    EXPECT_EQ(WindowChrome::pushCaptionSuppression(), 1);
    EXPECT_FALSE(controls->isVisible());
    WindowChrome::popCaptionSuppression();
    EXPECT_FALSE(controls->isVisible()) << "two pushes and one pop keep them hidden";
    WindowChrome::popCaptionSuppression();
    // One pop more than there were pushes. If the depth fell to -1, the next push would bring it
    // only to 0 and leave the buttons showing.
    WindowChrome::popCaptionSuppression();
    EXPECT_EQ(WindowChrome::suppressCaptionDepth(), 0);
    EXPECT_TRUE(controls->isVisible());
    // QRect counts its right edge as the last column inside, hence the width less 1.
    EXPECT_EQ(controls->geometry().topRight(), QPoint(root->width() - 1, 0));
}

// A panel still open when its window goes ends its suppression while the window's children are
// deleted, after the window's own part is gone: nothing of that part may be called then (the
// sanitizer build catches a call).
TEST_F(SharedWidgets, APanelStillOpenWhenItsWindowGoesEndsItsSuppression) {
    // Later depths are compared with this one, so the test does not depend on starting at 0.
    const int before = WindowChrome::suppressCaptionDepth();
    auto *content = new QWidget;
    auto window = std::make_unique<WindowChrome>(content);
    ASSERT_NE(window->captionControls(), nullptr);
    const auto closed = [] {};
    // The layer pushes its suppression as it is made. It is not deleted here: it is a child of the
    // content and goes when the window takes the content with it.
    new SlideOverLayer(300, 0.5, closed, content);
    EXPECT_EQ(WindowChrome::suppressCaptionDepth(), before + 1);
    window.reset();
    EXPECT_EQ(WindowChrome::suppressCaptionDepth(), before);
}

TEST_F(SharedWidgets, CloseHidesThroughTheWindowChannelFromAnyPointOfItsBox) {
    CaptionButton *close = root->chrome()->captionControls()->closeButton();
    // One point lies just inside the first corner, the other on the very last pixel of the box, so
    // the clickable area has to reach the window's edge.
    for (const QPoint point : {QPoint(1, 1), QPoint(close->width() - 1, close->height() - 1)})
        QTest::mouseClick(close, Qt::LeftButton, {}, point);
    QTest::mouseClick(root->chrome()->captionControls()->minimizeButton(), Qt::LeftButton);
    // The calls arrive at the host after the clicks return, so their number is awaited before
    // their order is compared.
    ASSERT_TRUE(
        test::waitUntil([&] { return host.callsOn(bridge::kWindowManagerChannel).size() == 3; }, 3000));
    EXPECT_EQ(host.methodsOn(bridge::kWindowManagerChannel),
              (std::vector<std::string>{"close", "close", "minimize"}));
}

TEST_F(SharedWidgets, CaptionButtonsStayAboveAnOpenDialog) {
    auto *content = new QWidget;
    content->setFixedSize(300, 200);
    bool finished = false;
    // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
    // variable that lives until the dialog has closed. A temporary would be gone by the time the
    // wait ends.
    auto showing = [&]() -> QCoro::Task<void> {
        co_await AppDialog::show(root->navigator(), content);
        finished = true;
    };
    auto task = showing();
    ASSERT_TRUE(test::waitUntil([&] { return AppDialog::isOpen(content); }, 2000));
    QWidget *controls = root->chrome()->captionControls();
    const QPoint corner = controls->mapTo(root.get(), QPoint(controls->width() / 2, controls->height() / 2));
    // childAt gives the deepest visible child at the point. Were the scrim above the buttons, it
    // would be found instead and its parent would not be the controls.
    EXPECT_EQ(root->childAt(corner)->parentWidget(), controls) << "the close button is on top of the scrim";
    // A tap outside the dialog dismisses it (the default rule).
    QWidget *layer = root->overlays()->layers().value(0);
    ASSERT_NE(layer, nullptr);
    // The point is near the layer's left edge, clear of the card. The flag turns true only once
    // the awaited show has returned, which proves that the dialog ended.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 300));
    EXPECT_TRUE(test::waitUntil([&] { return finished; }, 2000));
}

TEST_F(SharedWidgets, ThemeChangesRepaintPagesInPlace) {
    auto *splash = new SplashPage;
    root->navigator()->push(splash);
    ThemeController *theme = ThemeScope::of(splash);
    ASSERT_NE(theme, nullptr);
    // The point near the corner holds the plain page colour, away from the spinner, and the
    // fixture has set the dark mode.
    EXPECT_EQ(pixelAt(splash, {5, 5}).rgba(), 0xFF0A0A0Bu);
    test::waitFor(theme->setMode(AppThemeMode::light));
    EXPECT_EQ(pixelAt(splash, {5, 5}).rgba(), 0xFFDDE1E7u);
    EXPECT_EQ(root->navigator()->top(), splash) << "the page was kept";

    // The spinner follows the accent.
    const auto hasColour = [&](QRgb colour) {
        const QImage picture = splash->grab().toImage();
        for (int x = 0; x < picture.width(); ++x)
            for (int y = 0; y < picture.height(); ++y)
                if (picture.pixel(x, y) == colour)
                    return true;
        return false;
    };
    // The fixture starts with ruby, so finding ocean and no ruby shows that the spinner was
    // repainted rather than painted over.
    test::waitFor(theme->setAccent(AppAccent::ocean));
    EXPECT_TRUE(hasColour(0xFF2563C7)) << "ocean in light mode";
    EXPECT_FALSE(hasColour(0xFFB91F2B)) << "no ruby left";
}

// The texts of a field's own context menu, without their access keys and shortcuts.
QStringList contextMenuTexts(QLineEdit *field) {
    // The menu returned by createStandardContextMenu belongs to the caller, so it is deleted on
    // return.
    std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    QStringList texts;
    // An action's text may carry a shortcut after a tab and an ampersand before the access key:
    // "&Undo\tCtrl+Z" becomes "Undo".
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts.append(action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
    return texts;
}

TEST_F(SharedWidgets, QtsOwnTextsFollowTheLanguage) {
    auto *page = new QWidget;
    root->navigator()->push(page);
    auto *field = new QLineEdit(page);
    LocaleController *locale = ThemeScope::localeOf(page);
    ASSERT_NE(locale, nullptr);
    const QStringList english{"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"};
    EXPECT_EQ(contextMenuTexts(field), english);

    test::waitFor(locale->setLocale(QStringLiteral("fa")));
    // The menu is built anew for each call, so the same field gives its texts in the new language.
    const QStringList persian = contextMenuTexts(field);
    // The loop indexes both lists together, so a different length must stop the test.
    ASSERT_EQ(persian.size(), english.size());
    for (qsizetype i = 0; i < persian.size(); ++i) {
        EXPECT_NE(persian[i], english[i]);
        EXPECT_TRUE(hasArabicScript(persian[i])) << persian[i].toStdString();
    }
    // Select All is the last entry, so a direct lookup must agree with what the menu shows.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "Select All").remove(QLatin1Char('&')),
              persian.last());
    // Qt's Persian texts would make the application run right to left; the app stays left to
    // right, widgets made before they have a parent too.
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(root->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(QWidget().layoutDirection(), Qt::LeftToRight);

    test::waitFor(locale->setLocale(QStringLiteral("en")));
    EXPECT_EQ(contextMenuTexts(field), english);
    // With the Persian texts out of use, translate gives back the source text itself, access key
    // included.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), "&Undo");
}

TEST_F(SharedWidgets, TooltipsComeAfter400MsAsARoundedBox) {
    EXPECT_EQ(root->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, root->navigator()), 400);
    // showText does not wait for the wake-up delay, which is why the delay is checked separately
    // through the style hint.
    QToolTip::showText(root->mapToGlobal(QPoint(300, 300)), QStringLiteral("Kill Switch"), root.get());
    QWidget *tip = nullptr;
    // Qt's tooltip label is a private class, so it is found by its class name among the top-level
    // widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            tip = w;
    ASSERT_NE(tip, nullptr);
    const QRegion shape = tip->mask();
    ASSERT_FALSE(shape.isEmpty()) << "the corners are cut away";
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(tip->width() - 1, tip->height() - 1)));
    // With this radius the straight edges start 6 pixels from the corner, so (6, 0) and (0, 6) are
    // inside the shape while (0, 0) is cut off.
    EXPECT_TRUE(shape.contains(QPoint(6, 0))) << "a radius of 6";
    EXPECT_TRUE(shape.contains(QPoint(0, 6)));
    EXPECT_TRUE(shape.contains(QPoint(tip->width() / 2, tip->height() / 2)));
    EXPECT_EQ(tip->grab().toImage().pixel(3, tip->height() / 2), 0xFF232329u) << "the box's colour";
    QToolTip::hideText();
}

TEST_F(SharedWidgets, DialogsStandRaisedInTheLightModeOnly) {
    // A page of one colour beneath, the spinner in its middle hidden by the dialog.
    root->navigator()->push(new SplashPage);
    auto *content = new QWidget;
    content->setFixedSize(300, 200);
    auto task = AppDialog::show(root->navigator(), content);
    ASSERT_TRUE(test::waitUntil([&] { return AppDialog::isOpen(content); }, 2000));
    QWidget *layer = root->overlays()->layers().value(0);
    ASSERT_NE(layer, nullptr);
    // Mapped to the root's coordinates, because the picture below is taken of the root.
    const QRect card(content->mapTo(root.get(), QPoint(0, 0)), content->size());
    // Just under the card, against the scrim far from it (the page beneath is one colour there).
    const auto underAndAway = [&] {
        // The whole window: the shadow falls on the scrim beneath the card.
        const QImage picture = root->grab().toImage();
        // bottom() is the card's last row, so 4 more is the fourth row beneath it.
        return std::pair{picture.pixelColor(card.center().x(), card.bottom() + 4),
                         picture.pixelColor(5, card.center().y())};
    };
    auto [under, away] = underAndAway();
    EXPECT_EQ(under, away) << "no shadow in the dark mode";
    test::waitFor(ThemeScope::of(root.get())->setMode(AppThemeMode::light));
    std::tie(under, away) = underAndAway();
    // Asks for a clear difference: with a lightness of 100 far away, the point under the card must
    // be 95 or less.
    EXPECT_LT(under.lightness(), away.lightness() - 4) << "a shadow in the light mode";
    test::waitFor(ThemeScope::of(root.get())->setMode(AppThemeMode::dark));
    // Closed while the root it stands on still exists.
    AppDialog::close(content);
}

TEST(PlatformBrowserOpener, OnlyWebAddressesReachTheDesktop) {
    installPlatformBrowserOpener();
    // Other schemes, a web scheme without a host, and plain text must all be refused, with false
    // as the answer.
    for (const char *address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.test/x",
                                "https://", "not an address", "smb://host/share"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(test::waitFor(BrowserOpener::open(QString::fromLatin1(address))));
    }
    // The opener is shared by the process, so it is taken out again for the tests that follow.
    BrowserOpener::install(nullptr);
}
