/*
 * Holds a table of painted buttons to the same rules for taps, keys, accessibility and the busy
 * state. One helper builds, labels and shows each button, then synthetic mouse and key events go
 * straight to the widget while a signal spy counts its clicks. Two closing tests build their own
 * button, for a name taken from the tooltip and for an action handed to the constructor.
 */
#include "features/account/account_button.h"
#include "features/auth/auth_primary_button.h"
#include "support/qstring_printer.h"
#include "ui/app_colors.h"
#include "ui/widgets/action_button.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Every kind of painted button, each built as its screens build it.
struct Kind {
    const char *name;
    // Returns a new button without an owner; shown() takes it over at once.
    std::function<PaintedButton *()> make;
};

const Kind kKinds[] = {
    {"action filled",
     [] { return new ActionButton(QStringLiteral("refresh"), QString(), ActionButton::Style::filled); }},
    {"action outlined", [] { return new ActionButton(QString(), QString(), ActionButton::Style::outlined); }},
    {"action text", [] { return new ActionButton(QString(), QString(), ActionButton::Style::text); }},
    {"account filled",
     [] { return new AccountButton(AccountButton::Kind::filled, QString(), [] { return accentRed(); }); }},
    {"account text",
     [] { return new AccountButton(AccountButton::Kind::text, QString(), [] { return accentRed(); }); }},
    {"sign-in primary", [] { return new AuthPrimaryButton(nullptr, true); }},
};

// The tests lean on these values: "Save" is the name the accessibility test expects, and a width
// of 200 puts x = 20 inside the button and x = 260 outside it.
std::unique_ptr<PaintedButton> shown(const Kind &kind) {
    std::unique_ptr<PaintedButton> button(kind.make());
    button->setLabel(QStringLiteral("Save"));
    button->resize(200, 44);
    button->show();
    return button;
}

TEST(PaintedButton, TapSpaceAndEnterPressEveryKindOnlyWhileItTakesTaps) {
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<PaintedButton> button = shown(kind);
        // The spy is not cleared between the stages below, so each count is a running total.
        QSignalSpy clicks(button.get(), &PaintedButton::clicked);
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QTest::keyClick(button.get(), Qt::Key_Space);
        QTest::keyClick(button.get(), Qt::Key_Return);
        QTest::keyClick(button.get(), Qt::Key_Enter);
        // One tap and three keys give 4; a key that fired on both its press and its release would
        // give more.
        EXPECT_EQ(clicks.count(), 4);

        button->setBusy(true);
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QTest::keyClick(button.get(), Qt::Key_Space);
        // The result tells the caller whether the press was taken, so a refusal must return false
        // as well as emit nothing.
        EXPECT_FALSE(button->accessiblePress());
        EXPECT_EQ(clicks.count(), 4) << "busy";

        // Busy is lifted first, so that being disabled is the only reason left to refuse.
        button->setBusy(false);
        button->setEnabled(false);
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QTest::keyClick(button.get(), Qt::Key_Return);
        EXPECT_FALSE(button->accessiblePress());
        EXPECT_EQ(clicks.count(), 4) << "disabled";

        button->setEnabled(true);
        // This press alone takes the total from 4 to 5, so it must emit the same signal as a tap.
        EXPECT_TRUE(button->accessiblePress());
        EXPECT_EQ(clicks.count(), 5);
    }
}

TEST(PaintedButton, OnlyAPressAndReleaseBothInsideIsATap) {
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<PaintedButton> button = shown(kind);
        QSignalSpy clicks(button.get(), &PaintedButton::clicked);
        const QPoint inside(20, 20);
        const QPoint outside(260, 20);
        QTest::mousePress(button.get(), Qt::LeftButton, {}, inside);
        QTest::mouseRelease(button.get(), Qt::LeftButton, {}, outside);
        // The release outside has already ended the press, so this one has no press to complete.
        QTest::mouseRelease(button.get(), Qt::LeftButton, {}, inside);
        QTest::mouseClick(button.get(), Qt::RightButton, {}, inside);
        EXPECT_EQ(clicks.count(), 0);
        // A whole tap still counts after the abandoned one, and counts once.
        QTest::mousePress(button.get(), Qt::LeftButton, {}, inside);
        QTest::mouseRelease(button.get(), Qt::LeftButton, {}, inside);
        EXPECT_EQ(clicks.count(), 1);
    }
}

TEST(PaintedButton, ReportsItsRoleLabelAndBusyState) {
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<PaintedButton> button = shown(kind);
        // Fetched once and kept: the later checks need this same node to read the busy state and
        // label afresh from the button.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button.get());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), QAccessible::Button);
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Save"));
        EXPECT_FALSE(node->state().busy);
        button->setBusy(true);
        EXPECT_TRUE(node->state().busy);
        button->setLabel(QStringLiteral("Saved"));
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Saved"));
    }
}

TEST(PaintedButton, TheRoundIconButtonIsNamedByItsTooltip) {
    // The label is empty, which leaves the tooltip to supply the name.
    AccountButton close(AccountButton::Kind::icon, QString(), [] { return accentRed(); });
    close.setIcon(QStringLiteral("close"));
    close.setToolTip(QStringLiteral("Close"));
    EXPECT_EQ(close.sizeHint(), QSize(36, 36));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&close)->text(QAccessible::Name),
              QStringLiteral("Close"));
}

TEST(PaintedButton, TheSignInButtonRunsItsActionOnATap) {
    int runs = 0;
    // The action captures the counter by reference, so the counter is declared first and outlives
    // the button.
    AuthPrimaryButton button([&] { ++runs; }, false);
    button.resize(360, AuthPrimaryButton::kHeight);
    button.show();
    QTest::keyClick(&button, Qt::Key_Return);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
    button.setBusy(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);
}

} // namespace
