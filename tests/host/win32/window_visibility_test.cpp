// The app is told whenever the main window can no longer be seen and when it can be again: nothing
// else reaches the app's own window inside the view while the main window is hidden to the
// notification area or minimised.
#include "host_run.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

std::vector<bool> visibilityEvents(const HostInstall &install) {
    std::vector<bool> told;
    for (const json &event : install.systemCalls("hostEvent"))
        if (event["channel"] == "zelmo/window_manager_events" && event["method"] == "visibilityChanged")
            told.push_back(event["argument"].get<bool>());
    return told;
}

TEST(WindowVisibility, HidingMinimisingAndBringingBackReachTheAppOnceEach) {
    HostInstall install;
    PROCESS_INFORMATION host = install.start();
    ASSERT_TRUE(install.waitForReport()["systemCallsRecorded"]);
    HWND window = findMainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(visibilityEvents(install), (std::vector<bool>{true})) << "shown at the first frame";

    const struct {
        const char *what;
        std::function<void()> step;
        std::vector<bool> told;
    } steps[] = {
        {"closed to the notification area", [&] { SendMessageW(window, WM_CLOSE, 0, 0); }, {false}},
        {"closed again while hidden", [&] { SendMessageW(window, WM_CLOSE, 0, 0); }, {}},
        {"opened from the tray's menu",
         [&] { SendMessageW(window, WM_COMMAND, MAKEWPARAM(1001, 0), 0); },
         {true}},
        {"minimised", [&] { ShowWindow(window, SW_MINIMIZE); }, {false}},
        {"restored", [&] { ShowWindow(window, SW_RESTORE); }, {true}},
        {"minimised, then closed to the tray",
         [&] {
             ShowWindow(window, SW_MINIMIZE);
             SendMessageW(window, WM_CLOSE, 0, 0);
         },
         {false}},
        {"opened from the tray's icon", [&] { SendMessageW(window, WM_APP + 1, 1, WM_LBUTTONUP); }, {true}},
    };
    std::vector<bool> expected{true};
    for (const auto &step : steps) {
        step.step();
        expected.insert(expected.end(), step.told.begin(), step.told.end());
        EXPECT_EQ(visibilityEvents(install), expected) << step.what;
    }
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(IsIconic(window));

    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

} // namespace
