/*
 * Runs the start-up update check in a fully loaded app against a local service, then inspects the
 * dialog it opens. A test publishes a version record and calls check(), which starts the real
 * checker on the top page and hands back the dialog's card, or null when none appears. The latest
 * version decides whether there is a dialog, and the minimum version whether it can be dismissed.
 */
#include "app/zelmo_vpn_app.h"
#include "core/common/detached_task.h"
#include "core/updates/update_checker.h"
#include "features/updates/startup_update_dialog.h"
#include "local_service/local_service.h"
#include "support/app/fake_host.h"
#include "support/app/shown_app.h"
#include "support/daily_log.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "support/wait_until.h"
#include "ui/widgets/alert_card.h"
#include "ui/widgets/app_navigator.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/window_chrome.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class StartupUpdateCheck : public ::testing::Test {
protected:
    void SetUp() override {
        service.start();
        // Set before the app is shown, so it already runs against the local service and its
        // certificate.
        qputenv("ZELMO_BACKEND_URL", service.baseUrl().toString().toUtf8());
        qputenv("ZELMO_TEST_CA_FILE", service.caCertificateFile().toUtf8());
        root = test::showLoadedApp();
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override {
        root.reset();
        qunsetenv("ZELMO_TEST_CA_FILE");
    }

    // Edits the service's record in place, so it must be called before check(). The address ends
    // in .txt and so never passes as an installer, and the checksum only has the length of a
    // SHA-256 in hex.
    void publish(const char *latest, const char *minimum, const char *changelog = "") {
        Json &record = service.backend().appVersion();
        record["latestVersion"] = latest;
        record["minVersion"] = minimum;
        record["changelog"] = changelog;
        record["downloadUrl"] = "https://127.0.0.1:9/ZelmoVPN-setup.txt";
        record["sha256"] = std::string(64, 'a');
    }
    // A timeout is not a failure here: tests that expect no dialog wait the full three seconds and
    // get null. The card belongs to the overlay, so use it only while the dialog is open.
    AlertCard *check() {
        QWidget *page = root->navigator()->top();
        detached::start(UpdateChecker::checkOnStartup(page, &StartupUpdateDialog::show));
        test::waitUntil([&] { return !root->overlays()->layers().isEmpty(); }, 3000);
        return root->overlays()->findChild<AlertCard *>();
    }
    void tapOutside() {
        // value(0) gives null on an empty list, so a missing dialog fails the assertion instead of
        // reading out of range.
        QWidget *layer = root->overlays()->layers().value(0);
        ASSERT_NE(layer, nullptr);
        // A point near the left edge, beside the card and not on it.
        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(10, 360));
        QCoreApplication::processEvents();
    }

    FakeHost host;
    LocalService service;
    std::unique_ptr<ZelmoVpnApp> root;
};

} // namespace

TEST_F(StartupUpdateCheck, NothingNewerShowsNothing) {
    publish("1.3.1", "1.0.0");
    EXPECT_EQ(check(), nullptr);
    // Shows that the check really asked. Without it, a check that never ran would pass too.
    EXPECT_EQ(service.requestsTo(QStringLiteral("/api/app/version")).size(), 1);
}

TEST_F(StartupUpdateCheck, AnOptionalUpdateCanBeClosedOrTappedAway) {
    publish("1.4.0", "1.0.0", "Faster connect.");
    AlertCard *card = check();
    ASSERT_NE(card, nullptr);
    // The two escapes are Unicode direction isolates placed around inserted text, so it keeps its
    // own direction inside the sentence. They are part of the string and must be in the expected
    // value.
    EXPECT_EQ(card->title(), "A new version (\u20681.4.0\u2069) is available.");
    EXPECT_EQ(card->contentText(), "\u2068Faster connect.\u2069");
    ASSERT_EQ(card->buttons().size(), 2);
    EXPECT_EQ(card->buttons()[0]->text(), "Close");
    EXPECT_EQ(card->buttons()[1]->text(), "Download update");
    tapOutside();
    EXPECT_TRUE(test::waitUntil([&] { return root->overlays()->layers().isEmpty(); }, 2000));
}

TEST_F(StartupUpdateCheck, ARequiredUpdateStaysOpenAfterAFailedDownload) {
    // The minimum of 1.3.2 lies above the running version, which makes the update required. With
    // 1.0.0 as the minimum, the same 1.4.0 was optional.
    publish("1.4.0", "1.3.2");
    AlertCard *card = check();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(
        card->title(),
        "A required update (\u20681.4.0\u2069) is available. Please update to continue using Zelmo VPN.");
    ASSERT_EQ(card->buttons().size(), 1) << "no Close button";
    tapOutside();
    EXPECT_EQ(root->overlays()->layers().size(), 1) << "a tap outside does not close it";

    // The record's address does not name an installer: the download fails without a request.
    QTest::mouseClick(card->buttons()[0], Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return root->messages()->current() != nullptr; }, 5000));
    EXPECT_EQ(root->messages()->current()->text(),
              "The update could not be verified. Download was cancelled for your safety.");
    EXPECT_EQ(root->messages()->current()->kind(), AppSnackBarKind::error);
    EXPECT_EQ(root->overlays()->layers().size(), 1) << "still open, so the download can be tried again";
    EXPECT_TRUE(card->buttons()[0]->isEnabled());
}

TEST_F(StartupUpdateCheck, PersianTitlesAndButtons) {
    // Changed through the app's own controller, which also stores the choice and switches the
    // shared font. Hence the return to English at the end.
    test::waitFor(ThemeScope::localeOf(root.get())->setLocale(QStringLiteral("fa")));
    publish("2.0.0", "2.0.0");
    AlertCard *card = check();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->title(),
              QString::fromUtf16(
                  u"به‌روزرسانی الزامی (\u20682.0.0\u2069) موجود است. برای "
                  u"ادامه "
                  u"استفاده "
                  u"از "
                  u"زلمو "
                  u"وی‌پی‌ان، لطفاً به‌روزرسانی کنید."));
    EXPECT_EQ(card->buttons()[0]->text(), QString::fromUtf16(u"دانلود به‌روزرسانی"));
    test::waitFor(ThemeScope::localeOf(root.get())->setLocale(QStringLiteral("en")));
}

TEST_F(StartupUpdateCheck, AnUnreachableBackendIsLoggedAndShowsNothing) {
    // Replaced only after the app has loaded, so just the check meets the dead address. SetUp sets
    // the right one again for the next test.
    qputenv("ZELMO_BACKEND_URL", "https://127.0.0.1:9");
    // Drops lines from loading the app, so the warning found below belongs to this check.
    daily_log::clear();
    EXPECT_EQ(check(), nullptr);
    EXPECT_TRUE(test::waitUntil([] {
        for (const QString &line : daily_log::lines())
            if (line.contains(QStringLiteral("WARN  Update check failed: ")))
                return true;
        return false;
    }));
}
