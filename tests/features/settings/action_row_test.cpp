/*
 * Drives an ActionRow as a button through pointer, keyboard and assistive press, with one counter
 * showing which of them reach the action. A busy row or one without an action must refuse them.
 */
#include "features/settings/settings_widgets.h"

#include "support/app/widget_input.h"

#include <gtest/gtest.h>

#include <QAccessible>

namespace {

TEST(ActionRow, AClickSpaceOrAssistivePressRunsItsActionUnlessItIsBusy) {
    int runs = 0;
    ActionRow row(QStringLiteral("update"), QStringLiteral("Check for updates"), QString(),
                  [&runs] { ++runs; });
    row.resize(400, 56);
    EXPECT_EQ(row.accessibleRole(), QAccessible::Button);
    EXPECT_EQ(row.cursor().shape(), Qt::PointingHandCursor);
    test::mouseRelease(&row, {200, 28});
    test::keyPress(&row, Qt::Key_Space);
    EXPECT_TRUE(row.accessiblePress());
    // One run from each of the three routes.
    EXPECT_EQ(runs, 3);
    // The row is 56 high, so a release at 80 falls outside it.
    test::mouseRelease(&row, {200, 80});
    EXPECT_EQ(runs, 3);

    row.setBusy(true);
    EXPECT_TRUE(row.accessibleState().busy);
    test::mouseRelease(&row, {200, 28});
    test::keyPress(&row, Qt::Key_Return);
    EXPECT_FALSE(row.accessiblePress());
    EXPECT_EQ(runs, 3);

    row.setBusy(false);
    test::mouseRelease(&row, {200, 28});
    // Three plus this one: input during the busy time was dropped, not kept for later.
    EXPECT_EQ(runs, 4);
}

TEST(ActionRow, WithoutAnActionItIsADisabledButtonThatTakesNoTap) {
    ActionRow row(QStringLiteral("update"), QStringLiteral("Version"), QStringLiteral("v1"), nullptr);
    row.resize(400, 56);
    EXPECT_EQ(row.accessibleRole(), QAccessible::Button);
    EXPECT_TRUE(row.accessibleState().disabled);
    EXPECT_EQ(row.cursor().shape(), Qt::ArrowCursor);
    test::mouseRelease(&row, {200, 28});
    EXPECT_FALSE(row.accessiblePress());
}

} // namespace
