/*
 * Feeds mouse, key, accessibility and hover events to a HoverRow and checks when it emits
 * `clicked` and how its hover value moves. TestRow opens the protected parts: a test narrows the
 * tap area, refuses taps or refuses hover, and reads the fade value. Presses are judged right
 * after the event, whereas fades need the event loop and are awaited. The refusals are switched
 * while the row is alive, so the tests also cover a change of mind.
 */
#include "ui/widgets/hover_row.h"

#include "support/app/widget_input.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// A row whose taps and tap area a test sets.
class TestRow : public HoverRow {
public:
    TestRow(QAccessible::Role role, int hoverMs, bool tappable = true)
        : HoverRow(role, hoverMs, nullptr, tappable) {
        // The test points rely on this size: (100, 20) is the middle, (100, 60) lies below the
        // row.
        resize(200, 40);
    }
    // Can withhold taps but not grant them: a row built as not tappable still refuses through the
    // base class.
    bool acceptsTaps() const override { return _accepts && HoverRow::acceptsTaps(); }
    double hover() const { return hoverValue(); }
    void refuseHover(bool refuse) { setHoverEnabled(!refuse); }
    bool _accepts = true;
    QRect _area;

protected:
    // A default QRect is null, which stands for the row's own tap area.
    QRect tapArea() const override { return _area.isNull() ? HoverRow::tapArea() : _area; }
};

TEST(HoverRow, ALeftClickReleasedInsideItsTapAreaIsOneClick) {
    struct Case {
        const char *what;
        QRect area;
        QPoint at;
        Qt::MouseButton button;
        int clicks;
    };
    // The narrow area spans x 150 to 169 and y 10 to 29, so (160, 20) hits it while (100, 20) is
    // in the row but beside it.
    const Case cases[] = {
        {"inside the row", {}, {100, 20}, Qt::LeftButton, 1},
        {"released outside the row", {}, {100, 60}, Qt::LeftButton, 0},
        {"the right button", {}, {100, 20}, Qt::RightButton, 0},
        {"inside a narrower tap area", {150, 10, 20, 20}, {160, 20}, Qt::LeftButton, 1},
        {"in the row beside its tap area", {150, 10, 20, 20}, {100, 20}, Qt::LeftButton, 0},
    };
    for (const Case &c : cases) {
        TestRow row(QAccessible::Button, 0);
        row._area = c.area;
        QSignalSpy clicked(&row, &HoverRow::clicked);
        test::mouseRelease(&row, c.at, c.button);
        EXPECT_EQ(clicked.count(), c.clicks) << c.what;
    }
}

TEST(HoverRow, SpaceEnterAndAssistiveTechnologyPressIt) {
    TestRow row(QAccessible::CheckBox, 0);
    QSignalSpy clicked(&row, &HoverRow::clicked);
    test::keyPress(&row, Qt::Key_Space);
    test::keyPress(&row, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 2);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&row);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The spy keeps counting through the test: two keys, then the accessible action, then the
    // direct press make 2, 3 and 4.
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_TRUE(row.accessiblePress());
    EXPECT_EQ(clicked.count(), 4);
}

TEST(HoverRow, ARowThatRefusesTapsIgnoresEveryWayOfPressingIt) {
    TestRow row(QAccessible::Button, 0);
    row._accepts = false;
    QSignalSpy clicked(&row, &HoverRow::clicked);
    test::mouseRelease(&row, {100, 20});
    test::keyPress(&row, Qt::Key_Space);
    // The return value tells assistive technology that nothing was pressed.
    EXPECT_FALSE(row.accessiblePress());
    EXPECT_EQ(clicked.count(), 0);
    // Taking taps again, it answers again.
    row._accepts = true;
    test::mouseRelease(&row, {100, 20});
    EXPECT_EQ(clicked.count(), 1);
}

TEST(HoverRow, ARowWithoutTapsIsPlainText) {
    // Asks for a button with a 150 ms fade, but without taps both the role and the hover are
    // dropped.
    TestRow text(QAccessible::Button, 150, false);
    QSignalSpy clicked(&text, &HoverRow::clicked);
    EXPECT_EQ(text.accessibleRole(), QAccessible::StaticText);
    EXPECT_EQ(text.focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(text.testAttribute(Qt::WA_SetCursor));
    EXPECT_FALSE(text.testAttribute(Qt::WA_Hover));
    test::mouseRelease(&text, {100, 20});
    EXPECT_FALSE(text.accessiblePress());
    EXPECT_EQ(clicked.count(), 0);

    TestRow button(QAccessible::Button, 150);
    EXPECT_EQ(button.accessibleRole(), QAccessible::Button);
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
}

TEST(HoverRow, ItsHoverFadesInAndOutOnlyWhenItHasAFade) {
    TestRow faded(QAccessible::Button, 60);
    TestRow plain(QAccessible::Button, 0);
    for (TestRow *row : {&faded, &plain}) {
        // Entry is simulated by sending the event directly, so the test does not depend on where
        // the real pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(row, &enter);
    }
    ASSERT_TRUE(test::waitUntil([&] { return faded.hover() == 1.0; }, 5000));
    // Checked after the other row has finished its fade, so a zero here is not merely a fade that
    // has yet to start.
    EXPECT_EQ(plain.hover(), 0.0);
    EXPECT_FALSE(plain.testAttribute(Qt::WA_Hover));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&faded, &leave);
    EXPECT_TRUE(test::waitUntil([&] { return faded.hover() == 0.0; }, 5000));
}

TEST(HoverRow, ARowThatRefusesHoverFadesBackOutUnderThePointer) {
    TestRow row(QAccessible::Button, 60);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.hovered());
    ASSERT_TRUE(test::waitUntil([&] { return row.hover() == 1.0; }, 5000));
    row.refuseHover(true);
    // `hovered()` changes at once, while the drawn value takes its 60 ms to fall. No leave event
    // is sent: the refusal alone starts the fade out.
    EXPECT_FALSE(row.hovered());
    EXPECT_TRUE(test::waitUntil([&] { return row.hover() == 0.0; }, 5000));
    // Still refusing, a new entry stays dark.
    QApplication::sendEvent(&row, &enter);
    EXPECT_FALSE(row.hovered());

    // With a duration of 0 the row ignores the entry altogether, even though nobody refused hover.
    TestRow plain(QAccessible::Button, 0);
    QApplication::sendEvent(&plain, &enter);
    EXPECT_FALSE(plain.hovered());
}

} // namespace
