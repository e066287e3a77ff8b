#include "app/platform_browser_opener.h"
#include "app/splash_page.h"
#include "app/theme_controller.h"
#include "app/zelmo_vpn_app.h"
#include "app_shell_fixture.h"
#include "bridge/plugin_channels.h"
#include "core/system/browser_opener.h"
#include "core/widgets/app_navigator.h"
#include "core/widgets/app_snack_bar.h"
#include "core/widgets/caption_button.h"
#include "core/widgets/overlay_host.h"
#include "core/widgets/window_caption_controls.h"
#include "support/wait_until.h"

#include <QTest>

namespace {

class SharedWidgets : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        setWindowChromeActive(true);
        root = std::make_unique<ZelmoVpnApp>();
        root->resize(1200, 720);
        root->show();
        ASSERT_TRUE(test::waitUntil([&] { return root->loaded(); }, 10000));
    }
    void TearDown() override {
        root.reset();
        setWindowChromeActive(false);
        AppShellTest::TearDown();
    }

    FakeHost host;
    std::unique_ptr<ZelmoVpnApp> root;
};

QColor pixelAt(QWidget *widget, QPoint point) {
    return widget->grab().toImage().pixelColor(point);
}

} // namespace

TEST_F(SharedWidgets, MessageBarSetsArabicScriptRightToLeftAndReplacesTheOneShown) {
    SnackBarHost *messages = SnackBarHost::of(root->navigator());
    ASSERT_EQ(messages, root->messages());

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
    EXPECT_EQ(messages->findChildren<SnackBar *>().size(), 1) << "a second bar replaces the first";
    EXPECT_EQ(messages->current()->kindColour().rgba(), 0xFFEF3D45u);

    // A right-to-left text still starts at the left edge of its box: the left half holds ink.
    AppSnackBar::show(messages, QString::fromUtf16(u"اتصال برقرار شد"), AppSnackBarKind::info);
    const QImage picture = messages->current()->grab().toImage();
    const auto inkIn = [&](int from, int to) {
        int ink = 0;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < picture.height(); ++y)
                ink += picture.pixelColor(x, y).lightness() > 200 ? 1 : 0;
        return ink;
    };
    EXPECT_GT(inkIn(50, 200), 0);
    EXPECT_EQ(inkIn(250, 390), 0);
}

TEST_F(SharedWidgets, CaptionButtonsHideWhilePanelsAreOpen) {
    WindowCaptionControls *controls = root->chrome()->captionControls();
    ASSERT_NE(controls, nullptr);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_EQ(WindowChrome::pushCaptionSuppression(), 0);
    EXPECT_EQ(WindowChrome::pushCaptionSuppression(), 1);
    EXPECT_FALSE(controls->isVisible());
    WindowChrome::popCaptionSuppression();
    EXPECT_FALSE(controls->isVisible()) << "two pushes and one pop keep them hidden";
    WindowChrome::popCaptionSuppression();
    WindowChrome::popCaptionSuppression();
    EXPECT_EQ(WindowChrome::suppressCaptionDepth(), 0);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_EQ(controls->geometry().topRight(), QPoint(root->width() - 1, 0));
}

TEST_F(SharedWidgets, CloseHidesThroughTheWindowChannelFromAnyPointOfItsBox) {
    CaptionButton *close = root->chrome()->captionControls()->closeButton();
    for (const QPoint point : {QPoint(1, 1), QPoint(close->width() - 1, close->height() - 1)})
        QTest::mouseClick(close, Qt::LeftButton, {}, point);
    QTest::mouseClick(root->chrome()->captionControls()->minimizeButton(), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitUntil([&] { return host.callsOn(bridge::kWindowManagerChannel).size() == 3; }, 3000));
    EXPECT_EQ(host.methodsOn(bridge::kWindowManagerChannel),
              (std::vector<std::string>{"close", "close", "minimize"}));
}

TEST_F(SharedWidgets, CaptionButtonsStayAboveAnOpenDialog) {
    auto *content = new QWidget;
    content->setFixedSize(300, 200);
    bool finished = false;
    auto showing = [&]() -> QCoro::Task<void> {
        co_await AppDialog::show(root->navigator(), content);
        finished = true;
    };
    auto task = showing();
    ASSERT_TRUE(test::waitUntil([&] { return AppDialog::isOpen(content); }, 2000));
    QWidget *controls = root->chrome()->captionControls();
    const QPoint corner = controls->mapTo(root.get(), QPoint(controls->width() / 2, controls->height() / 2));
    EXPECT_EQ(root->childAt(corner)->parentWidget(), controls) << "the close button is on top of the scrim";
    // A tap outside the dialog dismisses it (the default rule).
    QWidget *layer = root->overlays()->layers().value(0);
    ASSERT_NE(layer, nullptr);
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 300));
    EXPECT_TRUE(test::waitUntil([&] { return finished; }, 2000));
}

TEST_F(SharedWidgets, ThemeChangesRepaintPagesInPlace) {
    auto *splash = new SplashPage;
    root->navigator()->push(splash);
    ThemeController *theme = ThemeScope::of(splash);
    ASSERT_NE(theme, nullptr);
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
    test::waitFor(theme->setAccent(AppAccent::ocean));
    EXPECT_TRUE(hasColour(0xFF2563C7)) << "ocean in light mode";
    EXPECT_FALSE(hasColour(0xFFB91F2B)) << "no ruby left";
}

TEST(PlatformBrowserOpener, OnlyWebAddressesReachTheDesktop) {
    installPlatformBrowserOpener();
    for (const char *address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.test/x",
                                "https://", "not an address", "smb://host/share"}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(test::waitFor(BrowserOpener::open(QString::fromLatin1(address))));
    }
    BrowserOpener::install(nullptr);
}
