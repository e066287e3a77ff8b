/*
 * Checks that a watch reports whether its widget can be seen, which depends on the widget, its
 * parents and its window together. One test drives a small widget tree through showing, hiding and
 * minimising, comparing both the current answer and the change signal after each step. The other
 * moves the widget into a second window and checks that only that window then matters.
 */
#include "ui/widgets/seen_watch.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QWidget>

#include <memory>

namespace {

// A widget two levels down a window, as the dashboard's map sits in the app's window.
struct Nested {
    // Members are initialised in this order, and each one needs the one before it as its parent or
    // target.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget *middle = new QWidget(window.get());
    QWidget *target = new QWidget(middle);
    SeenWatch *watch = new SeenWatch(target);

    Nested() {
        // Qt treats the window as visible after show() without putting it on the screen.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(200, 100);
    }
};

TEST(SeenWatch, FollowsTheWidgetItsParentsAndItsWindow) {
    Nested nested;
    QSignalSpy changes(nested.watch, &SeenWatch::seenChanged);
    EXPECT_FALSE(nested.watch->seen()) << "a window not yet shown";

    const struct {
        const char *what;
        std::function<void()> step;
        bool seen;
    } steps[] = {
        {"the window shown", [&] { nested.window->show(); }, true},
        {"minimised", [&] { nested.window->showMinimized(); }, false},
        {"restored", [&] { nested.window->showNormal(); }, true},
        {"a parent hidden", [&] { nested.middle->hide(); }, false},
        {"the parent shown", [&] { nested.middle->show(); }, true},
        {"the widget hidden", [&] { nested.target->hide(); }, false},
        {"the window hidden too", [&] { nested.window->hide(); }, false},
        {"the window shown, the widget still hidden", [&] { nested.window->show(); }, false},
        {"the widget shown", [&] { nested.target->show(); }, true},
        {"the window hidden to the tray", [&] { nested.window->hide(); }, false},
        {"the window back", [&] { nested.window->show(); }, true},
    };
    // The answer expected before the current step, false at first because the window starts
    // unshown. A signal is due only when a step differs from it: hiding the window after the
    // widget goes from false to false, so none is expected.
    bool seen = false;
    for (const auto &step : steps) {
        changes.clear();
        step.step();
        EXPECT_EQ(nested.watch->seen(), step.seen) << step.what;
        // Told once of each change, at once, and not of what changes nothing.
        ASSERT_EQ(changes.size(), step.seen != seen ? 1 : 0) << step.what;
        // Steps that change nothing leave the spy empty, and first() needs an entry.
        if (!changes.isEmpty()) {
            EXPECT_EQ(changes.first().first().toBool(), step.seen) << step.what;
        }
        seen = step.seen;
    }
}

TEST(SeenWatch, FollowsTheWindowAWidgetIsMovedInto) {
    Nested nested;
    auto other = std::make_unique<QWidget>();
    other->setAttribute(Qt::WA_DontShowOnScreen);
    other->show();
    nested.window->show();
    ASSERT_TRUE(nested.watch->seen());
    nested.target->setParent(other.get());
    // Changing the parent hides a widget, even when the new window is visible, so it has to be
    // shown again.
    nested.target->show();
    EXPECT_TRUE(nested.watch->seen());
    // The old window no longer counts; the new one does.
    nested.window->showMinimized();
    EXPECT_TRUE(nested.watch->seen());
    other->showMinimized();
    EXPECT_FALSE(nested.watch->seen());
}

} // namespace
