// The window plugin against the real main window (offscreen).
#include "host_channel_call.h"

#include "host/linux/host_window.h"
#include "host/linux/window_manager_plugin.h"

#include "bridge/window_manager_channel.h"

#include <QLayout>
#include <QSignalSpy>
#include <QTest>

using bridge::ChannelValue;
using bridge::ValueMap;

namespace {

// Sends method calls to the window plugin and checks both the outcome it answers with and the
// state of the real window behind it. The fixture gives each test a fresh window and a plugin
// bound to it; call wraps the plugin's handler in a lambda and lets callHandler turn the answer
// into an outcome. The close and setter tests then read the window itself, so a reported success
// alone is not enough. Refused calls are checked by their error code and by the window staying as
// it was.
class WindowManagerPluginTest : public ::testing::Test {
protected:
    bridge::MethodOutcome call(const std::string &method, ChannelValue argument = {}) {
        return callHandler(
            [this](const bridge::MethodCall &c, const bridge::PendingResult &r) { plugin.handle(c, r); },
            method, std::move(argument));
    }

    // Declared before the plugin, which takes its address; destruction runs in reverse order, so
    // the window outlives the plugin.
    HostWindow window;
    WindowManagerPlugin plugin{&window};
};

TEST_F(WindowManagerPluginTest, TheWindowStartsFramelessAtItsPlaceAndSize) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zelmo VPN"));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window.isVisible()) << "hidden until the app's first frame";
    EXPECT_EQ(call(bridge::kWindowGetPositionMethod).value(),
              ChannelValue(ValueMap{{"x", 80.0}, {"y", 40.0}}));
    EXPECT_EQ(call(bridge::kWindowGetSizeMethod).value(),
              ChannelValue(ValueMap{{"width", 1200.0}, {"height", 720.0}}));
    // As the app does: its root goes into the view's layout and is drawn once before the window
    // shows.
    auto *root = new QWidget;
    // Adding root to the layout makes it a child of the content widget, which then owns it, so the
    // test does not delete it.
    window.content()->layout()->addWidget(root);
    (void)root->grab();
    EXPECT_EQ(root->geometry(), QRect(0, 0, 1200, 720)) << "the app's root fills the window";
}

TEST_F(WindowManagerPluginTest, PlainMethodsSucceedWithNone) {
    // Unmaximize and restore run on a window that is neither maximized nor minimized and must
    // still succeed. Show comes early in the list, so the visibility check below also proves that
    // no later call hides the window again.
    for (const char *method :
         {bridge::kWindowEnsureInitializedMethod, bridge::kWindowWaitUntilReadyToShowMethod,
          bridge::kWindowShowMethod, bridge::kWindowFocusMethod, bridge::kWindowUnmaximizeMethod,
          bridge::kWindowRestoreMethod, bridge::kWindowStartDraggingMethod}) {
        const bridge::MethodOutcome outcome = call(method);
        EXPECT_TRUE(outcome.isSuccess() && outcome.value().isNone()) << method;
    }
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(call(bridge::kWindowIsMinimizedMethod).value(), ChannelValue(false));
    EXPECT_EQ(call(bridge::kWindowIsMaximizedMethod).value(), ChannelValue(false));
    EXPECT_EQ(call(bridge::kWindowIsFullScreenMethod).value(), ChannelValue(false));
}

TEST_F(WindowManagerPluginTest, CloseHidesTheWindowAndTellsTheHost) {
    window.show();
    // The spy records only signals emitted after it is built, so it has to exist before the close
    // call.
    QSignalSpy hidden(&window, &HostWindow::hiddenOnClose);
    EXPECT_TRUE(call(bridge::kWindowCloseMethod).isSuccess());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(WindowManagerPluginTest, SettersChangeTheWindow) {
    EXPECT_TRUE(call(bridge::kWindowSetTitleMethod, "Other").isSuccess());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Other"));
    // Coordinates may be whole or fractional numbers: 100 is taken as it is, and 60.4 ends up as
    // 60.
    EXPECT_TRUE(call(bridge::kWindowSetPositionMethod, ValueMap{{"x", 100}, {"y", 60.4}}).isSuccess());
    EXPECT_EQ(window.pos(), QPoint(100, 60));
    EXPECT_TRUE(call(bridge::kWindowSetSizeMethod, ValueMap{{"width", 1100.0}, {"height", 700}}).isSuccess());
    EXPECT_EQ(window.size(), QSize(1100, 700));
    EXPECT_TRUE(call(bridge::kWindowSetMinimumSizeMethod,
                     ValueMap{{"width", 1000.0}, {"height", 650.0}, {"devicePixelRatio", 1.0}})
                    .isSuccess());
    EXPECT_EQ(window.minimumSize(), QSize(1000, 650));
    // Switching resizing off pins both limits to the current size, so the minimum goes from 1000 x
    // 650 up to 1100 x 700.
    EXPECT_TRUE(call(bridge::kWindowSetResizableMethod, false).isSuccess());
    EXPECT_EQ(window.minimumSize(), QSize(1100, 700));
    EXPECT_EQ(window.maximumSize(), QSize(1100, 700));
    // Both limits now stand at 1100 x 700 and Qt keeps a resize within them, so reaching 1200 x
    // 720 means the limits have to move too.
    EXPECT_TRUE(call(bridge::kWindowSetSizeMethod, ValueMap{{"width", 1200}, {"height", 720}}).isSuccess());
    EXPECT_EQ(window.size(), QSize(1200, 720)) << "a fixed window still takes the app's size";
    EXPECT_TRUE(call(bridge::kWindowSetMaximizableMethod, false).isSuccess());
    EXPECT_TRUE(call(bridge::kWindowSetSkipTaskbarMethod, false).isSuccess());
    // The mask keeps just the window type bits, so hints such as frameless do not disturb the
    // comparison.
    EXPECT_EQ(window.windowFlags() & Qt::WindowType_Mask, Qt::Window);
}

TEST_F(WindowManagerPluginTest, ArgumentsOfTheWrongShapeAreRefused) {
    // Each row breaks one rule: a wrong type, a missing or textual number, a negative width, or a
    // device pixel ratio that is absent or zero. The number 1 does not pass for true, and a list
    // does not pass for an x and y map.
    const struct {
        const char *method;
        ChannelValue argument;
    } cases[] = {
        {bridge::kWindowSetFullScreenMethod, "yes"},
        {bridge::kWindowSetSkipTaskbarMethod, ChannelValue()},
        {bridge::kWindowSetResizableMethod, 1},
        {bridge::kWindowSetMaximizableMethod, ValueMap{}},
        {bridge::kWindowSetTitleMethod, 5},
        {bridge::kWindowSetSizeMethod, ValueMap{{"width", 10.0}}},
        {bridge::kWindowSetSizeMethod, ValueMap{{"width", "10"}, {"height", 10.0}}},
        {bridge::kWindowSetSizeMethod, ValueMap{{"width", -1.0}, {"height", 10.0}}},
        {bridge::kWindowSetPositionMethod, ValueMap{{"x", 1.0}}},
        {bridge::kWindowSetPositionMethod, ChannelValue(bridge::ValueList{1, 2})},
        {bridge::kWindowSetMinimumSizeMethod, ValueMap{{"width", 10.0}, {"height", 10.0}}},
        {bridge::kWindowSetMaximumSizeMethod,
         ValueMap{{"width", 10.0}, {"height", 10.0}, {"devicePixelRatio", 0.0}}},
    };
    for (const auto &c : cases) {
        const bridge::MethodOutcome outcome = call(c.method, c.argument);
        // Stops here if the call was not refused, so the error code is read only from an outcome
        // that has one.
        ASSERT_TRUE(outcome.isError()) << c.method;
        EXPECT_EQ(outcome.errorCode(), bridge::kWindowInvalidArgumentErrorCode) << c.method;
    }
    EXPECT_EQ(window.geometry(), QRect(80, 40, 1200, 720)) << "nothing changed";
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zelmo VPN"));
}

TEST_F(WindowManagerPluginTest, OtherMethodsAreNotImplemented) {
    for (const char *method : {"maximize", "GetSize", "setAlwaysOnTop", ""})
        EXPECT_TRUE(call(method).isNotImplemented()) << method;
}

} // namespace
