// Fonts installed on or removed from the system reach the app, which draws its own text.
#include "host_run.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(FontChange, TheMainWindowPassesItOnToTheAppAndStaysUsable) {
    HostInstall install;
    PROCESS_INFORMATION host = install.start();
    install.waitForReport();
    HWND window = findMainWindow();
    ASSERT_NE(window, nullptr);
    // What the system sends every top-level window after a font was added.
    EXPECT_EQ(SendMessageW(window, WM_FONTCHANGE, 0, 0), 0);
    SendMessageW(window, WM_FONTCHANGE, 0, 0);
    // The window being shown is told too; every other event is the font change, once per message.
    std::vector<json> events;
    for (const json &event : install.systemCalls("hostEvent"))
        if (event["method"] != "visibilityChanged")
            events.push_back(event);
    ASSERT_EQ(events.size(), 2u);
    for (const json &event : events) {
        EXPECT_EQ(event["channel"], "zelmo/window_manager_events");
        EXPECT_EQ(event["method"], "systemFontsChanged");
    }
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

} // namespace
