#include "features/settings/settings_widgets.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

void release(QWidget *widget, QPoint at) {
    QMouseEvent event(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void key(QWidget *widget, int code) {
    QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(ActionRow, AClickSpaceOrAssistivePressRunsItsActionUnlessItIsBusy) {
    int runs = 0;
    ActionRow row(QStringLiteral("update"), QStringLiteral("Check for updates"), QString(),
                  [&runs] { ++runs; });
    row.resize(400, 56);
    EXPECT_EQ(row.accessibleRole(), QAccessible::Button);
    EXPECT_EQ(row.cursor().shape(), Qt::PointingHandCursor);
    release(&row, {200, 28});
    key(&row, Qt::Key_Space);
    EXPECT_TRUE(row.accessiblePress());
    EXPECT_EQ(runs, 3);
    release(&row, {200, 80});
    EXPECT_EQ(runs, 3);

    row.setBusy(true);
    EXPECT_TRUE(row.accessibleState().busy);
    release(&row, {200, 28});
    key(&row, Qt::Key_Return);
    EXPECT_FALSE(row.accessiblePress());
    EXPECT_EQ(runs, 3);

    row.setBusy(false);
    release(&row, {200, 28});
    EXPECT_EQ(runs, 4);
}

TEST(ActionRow, WithoutAnActionItIsADisabledButtonThatTakesNoTap) {
    ActionRow row(QStringLiteral("update"), QStringLiteral("Version"), QStringLiteral("v1"), nullptr);
    row.resize(400, 56);
    EXPECT_EQ(row.accessibleRole(), QAccessible::Button);
    EXPECT_TRUE(row.accessibleState().disabled);
    EXPECT_EQ(row.cursor().shape(), Qt::ArrowCursor);
    release(&row, {200, 28});
    EXPECT_FALSE(row.accessiblePress());
}

} // namespace
