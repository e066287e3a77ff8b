#include "app/zelmo_vpn_app.h"
#include "core/common/detached_task.h"
#include "core/system/browser_opener.h"
#include "features/settings/settings_screen.h"
#include "features/settings/settings_widgets.h"
#include "local_service/installer_downloads.h"
#include "local_service/local_service.h"
#include "support/app/fake_host.h"
#include "support/app/shown_app.h"
#include "support/qstring_printer.h"
#include "support/stand_in_commands.h"
#include "support/undeletable_entries.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/app_colors.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/square_close_button.h"
#include "ui/widgets/toggle_switch.h"
#include "ui/widgets/window_chrome.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// Each test gets a new app and backend, but the process, its environment and its static state stay
// the same throughout.
class SettingsPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes the stored preferences before the app loads, so that every test begins with the
        // defaults.
        QDir(qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN")).removeRecursively();
        service.start();
        // The address exists only once the service has started, and both variables must be set
        // before the app is shown.
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        // A failing query is how the panel learns that no autostart task exists, so the switch
        // starts off.
        commands.add(StandInRule::forProgram(QStringLiteral("schtasks"))
                         .argsContain(QStringLiteral("/Query"))
                         .exitCode(1));
        root = test::showLoadedApp();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        root.reset();
        // An opener installed by a test may refer to that test's local variables, which are gone
        // by now.
        BrowserOpener::install(nullptr);
        qunsetenv("ZELMO_TEST_CA_FILE");
    }

    // Returns once the autostart query has ended, since before that the switch does not show its
    // real state. The panel belongs to the overlays; the close callback only sets a flag, so a
    // test that opens a second panel removes the first one itself.
    SettingsScreen *open() {
        closed = false;
        auto *panel = new SettingsScreen([this] { closed = true; }, ThemeScope::localeOf(root.get()));
        root->overlays()->addLayer(panel);
        EXPECT_TRUE(test::waitUntil([&] { return !panel->autostartRow()->loading(); }, 10000));
        return panel;
    }
    // Gives null when no dialog is open. Call it again after each step instead of keeping the
    // pointer, because one dialog can close and another take its place.
    AlertCard *dialog() const {
        QCoreApplication::processEvents();
        return root->overlays()->findChild<AlertCard *>();
    }
    // The default point (-1, -1) stands for the widget's centre; other points are in the widget's
    // own coordinates.
    void tap(QWidget *widget, QPoint at = {-1, -1}) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, at == QPoint(-1, -1) ? widget->rect().center() : at);
    }
    // Changes the backend's record in place, so the answer can differ between two checks while the
    // app keeps running. An empty address means there is nothing to download.
    void publish(const char *latest, const char *minimum, const char *address = "") {
        Json &record = service.backend().appVersion();
        record["latestVersion"] = latest;
        record["minVersion"] = minimum;
        record["downloadUrl"] = address;
    }

    FakeHost host;
    LocalService service;
    StandInCommands commands;
    test::WindowChromeOn chrome;
    // Declared after the host, service and commands, so it would also be destroyed before them.
    std::unique_ptr<ZelmoVpnApp> root;
    bool closed = false;
};

} // namespace

TEST_F(SettingsPanel, OpeningHidesTheCaptionButtonsAndClosingSlidesOutAndShowsThem) {
    // The depth is a static count, so the test compares it with its value before opening, not with
    // zero.
    const int before = WindowChrome::suppressCaptionDepth();
    SettingsScreen *panel = open();
    EXPECT_EQ(WindowChrome::suppressCaptionDepth(), before + 1);
    EXPECT_EQ(panel->panel()->width(), 480);
    // QRect::right() is the last column inside the rectangle: flush with the edge of a window 1280
    // wide, it is 1279.
    EXPECT_TRUE(
        test::waitUntil([&] { return panel->panel()->geometry().right() == root->width() - 1; }, 2000))
        << "slid in against the right edge";
    tap(panel->closeButton());
    ASSERT_TRUE(test::waitUntil([&] { return closed; }, 2000));
    root->overlays()->removeLayer(panel);
    // Showing the caption buttons again is waited for separately, since it need not have happened
    // when the close callback runs.
    ASSERT_TRUE(test::waitUntil([&] { return WindowChrome::suppressCaptionDepth() == before; }, 2000));

    // The scrim closes it as well; a tap on the panel does not.
    panel = open();
    // The layer covers the window and the panel sits at its right edge, so this point lies on the
    // scrim.
    tap(panel, QPoint(100, 300));
    EXPECT_TRUE(test::waitUntil([&] { return closed; }, 2000));
    root->overlays()->removeLayer(panel);
    panel = open();
    tap(panel->panel(), QPoint(200, 690));
    // Something that must not happen cannot be waited for; the pause gives a wrong close time to
    // show itself.
    QTest::qWait(300);
    EXPECT_FALSE(closed);
}

TEST_F(SettingsPanel, StartAtSignInThatCannotBeSetFlipsBackWithAMessage) {
    // Added to the query rule from SetUp: the state can be read as off, but switching it on fails.
    commands.add(StandInRule::forProgram(QStringLiteral("schtasks"))
                     .argsContain(QStringLiteral("/Create"))
                     .exitCode(1));
    SettingsScreen *panel = open();
    ToggleSwitch *toggle = panel->autostartRow()->toggle();
    EXPECT_FALSE(toggle->isChecked()) << "no task: off";
    tap(toggle);
    EXPECT_TRUE(toggle->isChecked()) << "the new value shows at once";
    ASSERT_TRUE(test::waitUntil([&] { return root->messages()->current() != nullptr; }, 10000));
    // By the time the message is up, the switch must already be back, so there is no further wait.
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(root->messages()->current()->text(), "Could not update launch on startup.");
}

TEST_F(SettingsPanel, NotificationSwitchReachesThePreferences) {
    SettingsScreen *panel = open();
    ToggleSwitch *toggle = panel->notificationsRow()->toggle();
    EXPECT_TRUE(toggle->isChecked());
    tap(toggle);
    // SetUp removed the folder, so the file may appear only after the tap. The text looked for has
    // no space after the colon and so relies on compact JSON.
    QFile prefs(qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN/prefs.json"));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return prefs.open(QIODevice::ReadOnly) &&
                   QByteArray(prefs.readAll()).contains(R"("notificationsEnabled":false)");
        },
        5000));
}

TEST_F(SettingsPanel, UpdateCheckAnswersInDialogs) {
    struct Case {
        const char *latest;
        const char *minimum;
        QString content;
        int buttons;
    };
    // In the first case the minimum is above the latest version and still no update is offered. A
    // minimum below the latest makes the update optional, with two buttons; a minimum equal to it
    // makes the update required, with one. The offered version stands between U+2068 and U+2069,
    // which keep its direction apart from the sentence.
    const std::vector<Case> cases{
        {"1.3.1", "1.4.0", "You're on the latest version (1.3.1).", 1},
        {"1.4.0", "1.0.0", "A new version (\u20681.4.0\u2069) is available.", 2},
        {"1.4.0", "1.4.0",
         "A required update (\u20681.4.0\u2069) is available. Please update to continue using Zelmo VPN.", 1},
    };
    SettingsScreen *panel = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        publish(c.latest, c.minimum);
        tap(panel->updateRow());
        ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 10000));
        AlertCard *card = dialog();
        EXPECT_EQ(card->title(), "Check for updates");
        EXPECT_EQ(card->contentText(), c.content);
        ASSERT_EQ(card->buttons().size(), c.buttons);
        // An empty download address: the last button only closes the dialog.
        tap(card->buttons().back());
        ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }, 3000));
        // A busy row ignores taps, so the next case must not start before this check has ended.
        EXPECT_TRUE(test::waitUntil([&] { return !panel->updateRow()->busy(); }, 3000));
    }
}

// A download that ends in any way but an install says so in a second dialog (this message once
// came from a conditional inside the awaited call, which GCC 12 destroyed twice: a double free).
TEST_F(SettingsPanel, ADownloadThatCannotBeVerifiedSaysSoAndClosesCleanly) {
    // No digest: the download is refused before it starts.
    publish("1.4.0", "1.0.0", "https://127.0.0.1:9/ZelmoVPN-Setup.exe");
    SettingsScreen *panel = open();
    // The second round shows that a refused download leaves the row usable.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        tap(panel->updateRow());
        ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 10000));
        ASSERT_EQ(dialog()->buttons().size(), 2);
        // With two buttons, the last one is the one that starts the download.
        tap(dialog()->buttons().back());
        // Compares the text as well, because the first dialog may still be there and would satisfy
        // a plain check for any dialog.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return dialog() != nullptr &&
                       dialog()->contentText() ==
                           "The update could not be verified. Download was cancelled for your safety.";
            },
            10000));
        tap(dialog()->buttons().back());
        ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }, 3000));
    }
}

// The row shows the check busy until the check is over: through its dialogs and the download
// that "Download update" starts after its dialog has closed.
TEST_F(SettingsPanel, TheUpdateRowStaysBusyUntilTheDownloadItStartedHasEnded) {
    // Answers that nothing was opened, so the test never starts a real browser.
    BrowserOpener::install([](QString) -> QCoro::Task<bool> { co_return false; });
    const QString name = QStringLiteral("ZelmoVPN-Setup.exe");
    const QString path = InstallerDownloads::path(name);
    // Not the installer the digest names: each attempt fails once it has arrived.
    service.installers().publish(name, QByteArray("not the installer"));
    publish("1.4.0", "1.0.0", service.url(path).toString().toUtf8().constData());
    // The right length for a SHA-256 in hex, but not the digest of the published bytes.
    service.backend().appVersion()["sha256"] = std::string(64, 'a');
    // The delay holds the answer back, leaving time to look at the row while the download is under
    // way.
    service.injectFault(path, Fault::delay(2500), 2);
    SettingsScreen *panel = open();
    tap(panel->updateRow());
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 10000));
    EXPECT_TRUE(panel->updateRow()->busy()) << "while its dialog is shown";
    tap(dialog()->buttons().back());
    // Both conditions are needed: the dialog is gone and the request has reached the service, so
    // what follows looks at the download itself.
    ASSERT_TRUE(
        test::waitUntil([&] { return dialog() == nullptr && service.requestCount(path) == 1; }, 10000));
    EXPECT_TRUE(panel->updateRow()->busy()) << "while the download runs";
    EXPECT_FALSE(panel->updateRow()->acceptsTaps());
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 20000));
    EXPECT_EQ(dialog()->contentText(),
              "The update could not be verified. Download was cancelled for your safety.");
    // The failure dialog is still part of the check, so the row is not released before it closes.
    EXPECT_TRUE(panel->updateRow()->busy());
    tap(dialog()->buttons().back());
    ASSERT_TRUE(test::waitUntil([&] { return dialog() == nullptr; }, 3000));
    // Checked without another wait: the row must be free as soon as the last dialog has gone.
    EXPECT_FALSE(panel->updateRow()->busy());
    EXPECT_TRUE(panel->updateRow()->acceptsTaps());
}

TEST_F(SettingsPanel, ARequiredUpdateIgnoresTapsOutside) {
    publish("2.0.0", "2.0.0");
    SettingsScreen *panel = open();
    tap(panel->updateRow());
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 10000));
    // The last layer is the dialog's own; a point near its corner misses the card in the middle.
    QWidget *layer = root->overlays()->layers().last();
    tap(layer, QPoint(20, 20));
    EXPECT_NE(dialog(), nullptr);
}

TEST_F(SettingsPanel, AnUnreachableBackendSaysSo) {
    // Replaces the address after the app has loaded, so this relies on the address being read
    // later than that. SetUp writes the working one again for the next test.
    qputenv("ZELMO_BACKEND_URL", "https://127.0.0.1:9");
    SettingsScreen *panel = open();
    tap(panel->updateRow());
    ASSERT_TRUE(test::waitUntil([&] { return dialog() != nullptr; }, 15000));
    EXPECT_EQ(dialog()->contentText(), "Couldn't check for updates. Try again later.");
}

TEST_F(SettingsPanel, ThemeAccentAndLanguageApplyAtOnce) {
    SettingsScreen *panel = open();
    tap(panel->themeChips(), panel->themeChips()->chipRect(0).center());
    EXPECT_TRUE(test::waitUntil([&] { return panel->themeChips()->selected() == 0; }, 3000));
    // The first chip is the light theme. The static colours must have changed along with the chip,
    // since widgets paint from them.
    EXPECT_FALSE(AppColors::isDark());
    tap(panel->accents(), panel->accents()->swatchRect(AppAccent::emerald).center());
    EXPECT_TRUE(test::waitUntil([&] { return panel->accents()->current() == AppAccent::emerald; }, 3000));
    EXPECT_EQ(AppColors::accent(), AppAccent::emerald);

    tap(panel->languageChips(), panel->languageChips()->chipRect(1).center());
    ASSERT_TRUE(test::waitUntil([&] { return ThemeScope::localeOf(root.get())->isPersian(); }, 3000));
    // The panel that is already open must change its texts; it is not opened again.
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("settings-title"))->text(),
              QString::fromUtf16(u"تنظیمات"));
    EXPECT_EQ(panel->autostartRow()->lead()->title(), QString::fromUtf16(u"اجرا هنگام روشن شدن ویندوز"));
    EXPECT_EQ(panel->themeChips()->labels(),
              (QStringList{QString::fromUtf16(u"روشن"), QString::fromUtf16(u"تیره")}));
    // Puts language, mode and accent back, waiting for each, because the colours are static and
    // would otherwise carry over into later tests.
    test::waitFor(ThemeScope::localeOf(root.get())->setLocale(QStringLiteral("en")));
    test::waitFor(ThemeScope::of(root.get())->setMode(AppThemeMode::dark));
    test::waitFor(ThemeScope::of(root.get())->setAccent(AppAccent::ruby));
}

// A new choice glides to its chip over 150 ms: the chip left loses the accent as the chosen one
// takes it.
TEST_F(SettingsPanel, TheChosenChipTakesTheAccentOver150Ms) {
    SettingsScreen *panel = open();
    Segmented *chips = panel->languageChips();
    ASSERT_EQ(chips->selected(), 0);
    // A point of each chip's fill beside its label.
    const auto fill = [&](int index) {
        const QRect chip = chips->chipRect(index);
        return chips->grab().toImage().pixelColor(chip.left() + 6, chip.center().y());
    };
    const QColor plain = fill(1);
    const QColor chosen = fill(0);
    // Adds up the differences of the three channels: (10, 20, 30) against (40, 20, 10) gives 30 +
    // 0 + 20 = 50.
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The halfway check needs room: with more than 90 between the two colours, an even mix is
    // about 45 or more from each, well over the 30 asked for below.
    ASSERT_GT(distance(plain, chosen), 90);

    tap(chips, chips->chipRect(1).center());
    ASSERT_TRUE(test::waitUntil([&] { return chips->selected() == 1; }, 3000));
    auto *glide = chips->findChild<QVariantAnimation *>(QStringLiteral("segmented-glide"));
    ASSERT_NE(glide, nullptr);
    EXPECT_EQ(glide->duration(), 150);
    // Pausing stops the clock, so the frames are chosen by setCurrentTime() and the speed of the
    // machine does not matter.
    glide->pause();
    glide->setCurrentTime(0);
    EXPECT_EQ(fill(1), plain) << "it starts from the old look";
    EXPECT_EQ(fill(0), chosen);
    // Half of 150 ms: both chips must be visibly between the two colours, which a sudden switch
    // would not give.
    glide->setCurrentTime(75);
    for (const int index : {0, 1}) {
        EXPECT_GT(distance(fill(index), plain), 30) << index;
        EXPECT_GT(distance(fill(index), chosen), 30) << index;
    }
    glide->setCurrentTime(150);
    EXPECT_EQ(fill(1), chosen);
    EXPECT_EQ(fill(0), plain);
    // Once the animation has stopped, the fill must come from the selection itself.
    glide->stop();
    EXPECT_EQ(fill(1), chosen) << "and keeps the new look";
    test::waitFor(ThemeScope::localeOf(root.get())->setLocale(QStringLiteral("en")));
}

TEST_F(SettingsPanel, LegalLinksOpenTheBackendsPagesAndAFailureSaysSo) {
    QStringList opened;
    // Records the address and reports failure, so one tap tests both the link and the message.
    BrowserOpener::install([&](QString url) -> QCoro::Task<bool> {
        opened.append(url);
        co_return false;
    });
    SettingsScreen *panel = open();
    tap(panel->legalLinks(), panel->legalLinks()->termsRect().center());
    // The message follows the opener's answer, so the list of addresses is complete once it
    // appears.
    ASSERT_TRUE(test::waitUntil([&] { return root->messages()->current() != nullptr; }, 3000));
    EXPECT_EQ(opened, QStringList{service.baseUrl().toString() + QStringLiteral("/terms")});
    EXPECT_EQ(root->messages()->current()->text(), "Couldn't open that. Try again from a browser.");
}

TEST_F(SettingsPanel, ASwitchWhoseValueWasNotStoredIsPutBack) {
    SettingsScreen *panel = open();
    const QString folder = qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN");
    // SetUp removed the folder; it has to exist before its entries can be locked.
    QDir().mkpath(folder);
    // Holds the lock until the test body ends, so the folder can be removed again by the next
    // SetUp.
    UndeletableEntries locked(folder);
    if (!locked.isEffective())
        GTEST_SKIP() << "this file system lets the folder change anyway";
    ToggleSwitch *toggle = panel->notificationsRow()->toggle();
    tap(toggle);
    ASSERT_TRUE(test::waitUntil([&] { return root->messages()->current() != nullptr; }, 5000));
    // The stored value is the default, on, because the tap's change never reached the file.
    EXPECT_TRUE(toggle->isChecked()) << "back to the stored value";
    EXPECT_EQ(root->messages()->current()->kind(), AppSnackBarKind::error);
}
