// The display query answered from Qt's screens (the offscreen platform has one).
#include "host_channel_call.h"

#include "host/linux/screen_plugin.h"

#include "bridge/screen_channel.h"

#include <QGuiApplication>
#include <QScreen>

using bridge::ChannelValue;
using bridge::ValueMap;

namespace {

// The handler is a free function without state of its own, so a call needs only the method name
// and an empty argument.
bridge::MethodOutcome call(const std::string &method) {
    return callHandler(handleScreenCall, method);
}

TEST(ScreenPlugin, ThePrimaryDisplayHasItsSizeVisibleAreaAndScale) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Stops here without a screen, because the pointer is used in every comparison below.
    ASSERT_NE(screen, nullptr);
    const bridge::MethodOutcome outcome = call(bridge::kScreenGetPrimaryDisplayMethod);
    ASSERT_TRUE(outcome.isSuccess());
    const ValueMap &display = outcome.value().asMap();
    // The screen's name serves as both id and name.
    EXPECT_EQ(display.at("id"), ChannelValue(screen->name().toStdString()));
    EXPECT_EQ(display.at("name"), ChannelValue(screen->name().toStdString()));
    // Qt gives whole pixels, while the answer holds real numbers. The casts matter because the
    // expected value must be of the same kind to compare equal.
    EXPECT_EQ(display.at("size"), ChannelValue(ValueMap{{"width", double(screen->geometry().width())},
                                                        {"height", double(screen->geometry().height())}}));
    // The available area leaves out what panels and docks reserve, so its corner need not be at
    // the origin and its size can be smaller than the full one.
    const QRect visible = screen->availableGeometry();
    EXPECT_EQ(display.at("visiblePosition"),
              ChannelValue(ValueMap{{"x", double(visible.x())}, {"y", double(visible.y())}}));
    EXPECT_EQ(display.at("visibleSize"), ChannelValue(ValueMap{{"width", double(visible.width())},
                                                               {"height", double(visible.height())}}));
    EXPECT_EQ(display.at("scaleFactor"), ChannelValue(screen->devicePixelRatio()));
}

// Compares the number of displays and the first id with Qt's own list, so it holds for whatever
// number of screens the platform reports.
TEST(ScreenPlugin, AllDisplaysAreListedInTheSystemsOrder) {
    const bridge::MethodOutcome outcome = call(bridge::kScreenGetAllDisplaysMethod);
    ASSERT_TRUE(outcome.isSuccess());
    const auto screens = QGuiApplication::screens();
    ASSERT_EQ(outcome.value().asList().size(), std::size_t(screens.size()));
    EXPECT_EQ(outcome.value().asList().front().asMap().at("id"),
              ChannelValue(screens.front()->name().toStdString()));
}

TEST(ScreenPlugin, ThePointerIsAPointAndOtherMethodsAreNotImplemented) {
    const bridge::MethodOutcome pointer = call(bridge::kScreenGetCursorScreenPointMethod);
    ASSERT_TRUE(pointer.isSuccess());
    // The pointer's position can't be known in advance, so only the kind of each coordinate is
    // checked.
    EXPECT_TRUE(pointer.value().asMap().at("x").isReal());
    EXPECT_TRUE(pointer.value().asMap().at("y").isReal());
    EXPECT_TRUE(call("getprimarydisplay").isNotImplemented());
}

} // namespace
