/*
 * Drives a ManageItem row with synthetic mouse, keyboard and accessibility input and counts how
 * often its callback runs. The callback captures a local counter by reference, so the counter is
 * declared before the row and outlives it.
 */
#include "features/account/manage_item.h"

#include "support/app/widget_input.h"

#include <gtest/gtest.h>

#include <QAccessible>

namespace {

TEST(ManageItem, OnlyAReleaseAfterAPressOnTheRowIsATap) {
    struct Case {
        const char *what;
        bool press;
        QPoint releaseAt;
        int taps;
    };
    const Case cases[] = {
        {"pressed and released on it", true, {300, 30}, 1},
        {"released without a press", false, {300, 30}, 0},
        {"pressed, released beside it", true, {300, 90}, 0},
    };
    for (const Case &c : cases) {
        int taps = 0;
        ManageItem item(QStringLiteral("lock-reset"), QStringLiteral("Change password"), false,
                        [&taps] { ++taps; });
        item.resize(600, 60);
        if (c.press)
            test::mousePress(&item, {300, 30});
        test::mouseRelease(&item, c.releaseAt);
        EXPECT_EQ(taps, c.taps) << c.what;
        // One press serves one release only.
        test::mouseRelease(&item, {300, 30});
        EXPECT_EQ(taps, c.taps) << c.what;
    }
}

TEST(ManageItem, TheKeyboardAndAssistiveTechnologyPressItWhenItHasATap) {
    int taps = 0;
    ManageItem item(QStringLiteral("logout"), QStringLiteral("Sign out"), true, [&taps] { ++taps; });
    EXPECT_EQ(item.accessibleRole(), QAccessible::Button);
    EXPECT_EQ(item.cursor().shape(), Qt::PointingHandCursor);
    test::keyPress(&item, Qt::Key_Space);
    EXPECT_TRUE(item.accessiblePress());
    // One tap came from the Space key and one from accessiblePress().
    EXPECT_EQ(taps, 2);

    ManageItem idle(QStringLiteral("logout"), QStringLiteral("Sign out"), true, nullptr);
    EXPECT_FALSE(idle.accessiblePress());
}

} // namespace
