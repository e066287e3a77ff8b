/*
 * Checks what the account page shows and how it reacts, with the profile and the clock handed in
 * by the test. Tests open a page through the harness, then read the texts, colours and geometry
 * its cards report, or click its controls and look at the dialogs and counters that follow. Day
 * counts are measured from one fixed moment, so the tests that check them set the page's clock
 * after opening it. The harness constructor sets the theme and accent globally, so expected
 * colours are read after a page has been created.
 */
#include "account_page_harness.h"

#include "features/account/account_button.h"
#include "features/account/account_header.h"
#include "features/account/change_password_dialog.h"
#include "features/account/dialog_card.h"
#include "features/account/dialog_field.h"
#include "features/account/manage_item.h"
#include "features/account/profile_card.h"
#include "features/account/subscription_card.h"
#include "features/account/text_label.h"
#include "features/account/traffic_card.h"
#include "support/qstring_printer.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// In microseconds, the unit addMicroseconds takes. The product is 3,600,000,000, more than a
// 32-bit integer can hold, so the LL suffix keeps the arithmetic in 64 bits.
constexpr qint64 kHour = 3600LL * 1000 * 1000;
constexpr qint64 kDay = 24 * kHour;

// The present moment for tests that count days. The dereference relies on the literal being a
// valid date, since it runs before any test could report a failure.
const DateTime kNow = *DateTime::parse(QStringLiteral("2026-06-10T12:00:00Z"));

// Values picked so that the derived texts can be worked out by hand: expiry twelve days after kNow
// falls on June 22, and a plan for 3 devices gives "Devices (3 allowed)". It is returned by value,
// so a test can alter its own copy.
UserProfile sampleProfile() {
    UserProfile profile;
    profile.email = QStringLiteral("sara.rahimi@zelmo.test");
    profile.username = QStringLiteral("sara");
    profile.plan = UserPlan{QStringLiteral("Pro Monthly"), QStringLiteral("pro"), 3};
    profile.createdAt = DateTime::parse(QStringLiteral("2025-03-14T12:00:00Z"));
    profile.planExpiresAt = kNow.addMicroseconds(12 * kDay);
    profile.trafficUsedGb = 25;
    profile.trafficUsedGb = 42.5;
    profile.trafficTotalGb = 100;
    return profile;
}

// Gives an empty string when the dialog has no such label, so a comparison fails with a readable
// difference instead of a crash.
QString dialogMessage(QWidget *dialog) {
    auto *message = dialog->findChild<TextLabel *>(QStringLiteral("dialog-message"));
    return message ? message->text() : QString();
}

// Collects the row labels in the order of manageItems(), the same order the tests use when they
// click a row by index.
QStringList labels(const AccountScreen *screen) {
    QStringList result;
    for (const ManageItem *item : screen->manageItems())
        result << item->label();
    return result;
}

} // namespace

// A missing profile must still give a complete page: dashes for the person, the free plan,
// unlimited traffic and no expiry. The device row then counts 1 allowed device.
TEST(AccountScreenView, WithoutAProfileShowsTheDefaults) {
    AccountPageHarness page;
    AccountScreen *screen = page.open(std::nullopt);
    const ProfileCard::Content &profile = screen->profileCard()->content();
    EXPECT_EQ(profile.displayName, QStringLiteral("—"));
    EXPECT_EQ(profile.email, QStringLiteral("—"));
    EXPECT_EQ(profile.avatarLetter, QStringLiteral("—"));
    EXPECT_EQ(profile.planBadge, QStringLiteral("Free Plan"));
    EXPECT_EQ(screen->profileCard()->statusText(), QStringLiteral("Active"));
    EXPECT_EQ(screen->profileCard()->statusColour(), AppPalette::current().success);
    EXPECT_FALSE(profile.memberSince);
    EXPECT_FALSE(screen->trafficCard()->content().limited);
    EXPECT_EQ(screen->trafficCard()->content().unlimitedText, QStringLiteral("Unlimited"));
    EXPECT_EQ(screen->subscriptionCard()->mainLine(), QStringLiteral("No expiry"));
    EXPECT_FALSE(screen->subscriptionCard()->renewalLine());
    EXPECT_EQ(screen->subscriptionCard()->statusColour(), AppPalette::current().success);
    EXPECT_EQ(labels(screen), (QStringList{"Change password", "Devices (1 allowed)", "Payment method",
                                           "Billing history", "Delete account"}));
    EXPECT_TRUE(screen->manageItems().last()->destructive());
    EXPECT_EQ(screen->header()->title()->text(), QStringLiteral("Account Details"));
    EXPECT_EQ(screen->header()->subtitle()->text(), QStringLiteral("Manage your account and subscription."));
    EXPECT_EQ(screen->header()->closeButton()->toolTip(), QStringLiteral("Close"));
}

TEST(AccountScreenView, ProfileTrafficAndDates) {
    AccountPageHarness page;
    AccountScreen *screen = page.open(sampleProfile());
    // Without a fixed clock the number of days left would depend on the date the test is run.
    screen->setClock([] { return kNow; });
    const ProfileCard::Content &profile = screen->profileCard()->content();
    EXPECT_EQ(profile.avatarLetter, QStringLiteral("S"));
    // A plan's name comes from the profile and is wrapped in direction isolation marks. The page's
    // own "Free Plan" is shown without them.
    EXPECT_EQ(profile.planBadge, QString::fromUtf16(u"\u2068Pro Monthly\u2069"));
    EXPECT_EQ(profile.memberSince, QStringLiteral("Member since Mar 14, 2025"));
    // 42.5 of 100 GB is 42.5 percent, shown rounded up to 43, while the lines below keep two
    // decimals: 100 - 42.5 gives 57.50 remaining.
    EXPECT_EQ(screen->trafficCard()->percentText(), QStringLiteral("43%"));
    EXPECT_EQ(screen->trafficCard()->usedLine(), QStringLiteral("Used: 42.50 GB"));
    EXPECT_EQ(screen->trafficCard()->remainingLine(), QStringLiteral("Remaining: 57.50 GB / 100 GB"));
    EXPECT_EQ(screen->trafficCard()->ringColour(), AppPalette::current().success);
    EXPECT_EQ(screen->subscriptionCard()->mainLine(), QStringLiteral("12 days left"));
    EXPECT_EQ(screen->subscriptionCard()->renewalLine(), QStringLiteral("Renews on Jun 22, 2026"));
    EXPECT_EQ(labels(screen).at(1), QStringLiteral("Devices (3 allowed)"));

    // Over the limit: a full ring in the accent, nothing remaining.
    UserProfile over = sampleProfile();
    over.trafficUsedGb = 60;
    over.trafficTotalGb = 50;
    screen->setProfile(over);
    // 60 of 50 GB would be 120 percent with -10 GB left. The percentage is capped at 100 and the
    // remainder stops at zero.
    EXPECT_EQ(screen->trafficCard()->percentText(), QStringLiteral("100%"));
    EXPECT_EQ(screen->trafficCard()->remainingLine(), QStringLiteral("Remaining: 0.00 GB / 50 GB"));
    EXPECT_EQ(screen->trafficCard()->ringColour(), accentRed());
    // The accent starts above 0.85.
    over.trafficUsedGb = 42.5;
    screen->setProfile(over);
    EXPECT_EQ(screen->trafficCard()->ringColour(), AppPalette::current().success);
    over.trafficUsedGb = 43;
    screen->setProfile(over);
    EXPECT_EQ(screen->trafficCard()->ringColour(), accentRed());
}

// Walks the expiry across the limits between expired, warning and success.
TEST(AccountScreenView, SubscriptionColoursByDaysLeft) {
    AccountPageHarness page;
    AccountScreen *screen = page.open(std::nullopt);
    screen->setClock([] { return kNow; });
    const AppPalette &palette = AppPalette::current();
    // Built after the page exists, because the colours in it come from the current theme and
    // accent. The day counts fit whole days with the fraction dropped towards zero: 5 hours either
    // side of now is 0 days, and 25 hours past is a full day over and so expired. Three days left
    // still warns, four does not.
    const struct {
        qint64 offset;
        const char *main;
        QColor colour;
    } cases[] = {
        {-25 * kHour, "Expired", accentRed()},       {-5 * kHour, "0 days left", palette.warning},
        {5 * kHour, "0 days left", palette.warning}, {3 * kDay, "3 days left", palette.warning},
        {4 * kDay, "4 days left", palette.success},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.main);
        UserProfile profile = sampleProfile();
        profile.planExpiresAt = kNow.addMicroseconds(c.offset);
        screen->setProfile(profile);
        EXPECT_EQ(screen->subscriptionCard()->mainLine(), QString::fromUtf8(c.main));
        EXPECT_EQ(screen->subscriptionCard()->statusColour(), c.colour);
        EXPECT_TRUE(screen->subscriptionCard()->renewalLine()) << "the renewal line stays, expired or not";
    }
}

// Tests the switch between stacked and side-by-side cards one pixel below and exactly at the
// limit, then the maximum width of the column.
TEST(AccountScreenView, CardsStandSideBySideFrom680Pixels) {
    AccountPageHarness page;
    AccountScreen *screen = page.open(sampleProfile());
    // The scroll bar takes its part of the width: find the page width that gives a column.
    screen->resize(800, 676);
    // At 800 pixels the column is below its maximum width, so the difference is what the margins
    // and scroll bar take up. Adding it to 679 or 680 gives the page width for that column, which
    // the assertion in the loop confirms before the layout is judged.
    const int margin = screen->width() - screen->columnWidth();
    for (const auto &[column, sideBySide] : {std::pair{679, false}, std::pair{680, true}}) {
        // Both are resized, since the harness fits the screen to the scope once, when the page is
        // opened.
        page.scope->resize(column + margin, 676);
        screen->resize(column + margin, 676);
        ASSERT_EQ(screen->columnWidth(), column);
        EXPECT_EQ(screen->cardsSideBySide(), sideBySide) << column;
        const QRect traffic = screen->trafficCard()->geometry();
        const QRect subscription = screen->subscriptionCard()->geometry();
        if (sideBySide) {
            EXPECT_EQ(traffic.top(), subscription.top());
            EXPECT_EQ(traffic.width(), subscription.width());
            EXPECT_EQ(traffic.height(), subscription.height());
            EXPECT_LT(traffic.right(), subscription.left());
        } else {
            EXPECT_EQ(traffic.width(), column);
            EXPECT_GT(subscription.top(), traffic.bottom());
        }
    }
    // A wide page keeps the column at 940, centred.
    screen->resize(1400, 676);
    EXPECT_EQ(screen->columnWidth(), AccountScreen::kMaxColumnWidth);
    const QRect card = screen->profileCard()->geometry();
    const int viewport = screen->findChild<QScrollArea *>()->viewport()->width();
    // QRect::right() is the last pixel inside the card, hence the extra 1 when working out the gap
    // on the right. The two gaps may differ by one pixel when the spare width is odd.
    EXPECT_LE(std::abs(card.left() - (viewport - card.right() - 1)), 1);
}

// Fixes which parts change with the language. The member-since date uses Persian digits, while the
// days left, gigabytes and device count keep Latin ones.
TEST(AccountScreenView, PersianTextsAndDates) {
    AccountPageHarness page(QStringLiteral("fa"));
    UserProfile profile = sampleProfile();
    profile.username = QString::fromUtf16(u"سارا");
    // Without a plan the badge falls back to the translated free plan and the device row to a
    // limit of 1.
    profile.plan.reset();
    AccountScreen *screen = page.open(profile);
    screen->setClock([] { return kNow; });
    EXPECT_EQ(screen->profileCard()->content().avatarLetter, QString::fromUtf16(u"س"));
    EXPECT_EQ(screen->profileCard()->content().planBadge, QString::fromUtf16(u"پلن رایگان"));
    EXPECT_EQ(screen->profileCard()->content().memberSince, QString::fromUtf16(u"عضو از ۱۴ مارس ۲۰۲۵"));
    EXPECT_EQ(screen->subscriptionCard()->mainLine(), QString::fromUtf16(u"12 روز باقی‌مانده"));
    EXPECT_EQ(screen->trafficCard()->usedLine(), QString::fromUtf16(u"مصرف‌شده: 42.50 GB"));
    EXPECT_EQ(labels(screen).at(1), QString::fromUtf16(u"دستگاه‌ها (حداکثر 1)"));
    EXPECT_EQ(screen->header()->title()->text(), QString::fromUtf16(u"جزئیات حساب کاربری"));
    // The title's text runs from right to left, yet the rows keep their right-pointing chevron:
    // direction is applied to the text and not to the page layout.
    EXPECT_TRUE(screen->header()->title()->rightToLeft());
    EXPECT_EQ(screen->manageItems().first()->chevron(), QStringLiteral("chevron-right"))
        << "the page is not mirrored";
}

// Covers the controls that end in a callback or a plain notice. The final counter check shows that
// none of these clicks signs the user out.
TEST(AccountScreenView, CloseNoticesAndManagePlan) {
    AccountPageHarness page;
    AccountScreen *screen = page.open(sampleProfile());
    QTest::mouseClick(screen->header()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(page.closes, 1);

    // Rows 2 and 3 are the payment method and the billing history, which share one notice.
    for (int item : {2, 3}) {
        QTest::mouseClick(screen->manageItems().at(item), Qt::LeftButton);
        ASSERT_TRUE(page.waitForDialog(QStringLiteral("message-dialog")));
        auto *dialog = page.topDialog<DialogCard>();
        EXPECT_EQ(dialog->title()->text(), QStringLiteral("Coming soon"));
        EXPECT_EQ(dialogMessage(dialog),
                  QStringLiteral("This feature will be available in a future update."));
        ASSERT_EQ(dialog->actions().size(), 1);
        EXPECT_EQ(dialog->actions().first()->label(), QStringLiteral("OK"));
        QTest::mouseClick(dialog->actions().first(), Qt::LeftButton);
        // Both notices have the same object name, so the first must be gone before the next row is
        // clicked, or the next wait could be satisfied by the old dialog.
        ASSERT_TRUE(page.waitForNoDialog());
    }

    QTest::mouseClick(screen->subscriptionCard()->managePlanButton(), Qt::LeftButton);
    ASSERT_TRUE(page.waitForDialog(QStringLiteral("message-dialog")));
    EXPECT_EQ(page.topDialog<DialogCard>()->title()->text(), QStringLiteral("Manage Plan"));
    // A tap outside closes it.
    QTest::mouseClick(page.overlays->layers().last(), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(page.waitForNoDialog());
    EXPECT_EQ(page.signOuts, 0);
}

TEST(AccountScreenView, ChangePasswordChecksMismatchBeforeLength) {
    // Refusals only: none of these reaches the backend.
    const struct {
        const char *next;
        const char *confirmation;
        const char *error;
    } cases[] = {
        {"short", "shorter", "Passwords do not match"},
        {"long enough", "long enough ", "Passwords do not match"}, // nothing is trimmed
        {"", "x", "Passwords do not match"},
        {"seven77", "seven77", "Password must be at least 8 characters"},
        {"", "", "Password must be at least 8 characters"},
        {"  six ", "  six ", "Password must be at least 8 characters"},
    };
    AccountPageHarness page;
    AccountScreen *screen = page.open(sampleProfile());
    // Opens a new dialog for each row, so an error left by the previous one cannot pass for the
    // expected text.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.next);
        QTest::mouseClick(screen->manageItems().first(), Qt::LeftButton);
        ASSERT_TRUE(page.waitForDialog(QStringLiteral("change-password-dialog")));
        auto *dialog = page.topDialog<ChangePasswordDialog>();
        EXPECT_FALSE(dialog->error()) << "no error at first";
        EXPECT_EQ(dialog->currentField()->input()->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog->newField()->input()->placeholderText(), QStringLiteral("New password"));
        dialog->newField()->input()->setText(QString::fromUtf8(c.next));
        dialog->confirmField()->input()->setText(QString::fromUtf8(c.confirmation));
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        EXPECT_EQ(dialog->error(), QString::fromUtf8(c.error));
        // The refusal is decided on the click itself, so the dialog doesn't enter the saving
        // state.
        EXPECT_FALSE(dialog->saving());
        EXPECT_EQ(dialog->newField()->text(), QString::fromUtf8(c.next)) << "the fields keep their contents";
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(page.waitForNoDialog());
    }
    // Exactly eight matching characters are accepted. This is asked of the check directly, because
    // a click on save with a valid password would go on to send a request.
    EXPECT_FALSE(newPasswordProblem(QStringLiteral("eight888"), QStringLiteral("eight888")).has_value());
}
