// The app is told whenever the main window can no longer be seen and when it can be again: nothing
// else reaches the app's own window inside the view while the main window is hidden to the
// notification area or minimised. It hears of a show before the window is seen, so that its own
// window is shown first, and of a hide or a minimise once the window is out of sight, so that no
// blank view is seen in between.
#include "host_run.h"

#include "host_messages.h"
#include "tests/support/win_test_app/caption_buttons.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using nlohmann::json;

std::vector<json> visibilityEvents(const HostInstall &install) {
    std::vector<json> told;
    for (const json &event : install.systemCalls("hostEvent"))
        if (event["channel"] == "zelmo/window_manager_events" && event["method"] == "visibilityChanged")
            told.push_back(event);
    return told;
}

std::vector<bool> toldValues(const std::vector<json> &events) {
    std::vector<bool> values;
    for (const json &event : events)
        values.push_back(event["argument"].get<bool>());
    return values;
}

json boundsOf(HWND window) {
    RECT bounds{};
    GetWindowRect(window, &bounds);
    return {bounds.left, bounds.top, bounds.right, bounds.bottom};
}

HWND testAppCanvas(HWND window) {
    HWND found = nullptr;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM result) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(child, name, 64);
            if (wcscmp(name, kTestAppCanvasClass) != 0)
                return TRUE;
            *reinterpret_cast<HWND *>(result) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

TEST(WindowVisibility, EveryRoadToHiddenAndBackReachesTheAppOnceAndInTime) {
    HostInstall install;
    PROCESS_INFORMATION host = install.start();
    ASSERT_TRUE(install.waitForReport()["systemCallsRecorded"]);
    HWND window = findMainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowVisible(window));
    HWND canvas = testAppCanvas(window);
    ASSERT_NE(canvas, nullptr);
    // Where the window stands when it is seen; a minimised one stands elsewhere.
    const json shownBounds = boundsOf(window);
    // Told it is seen while the window is still hidden or not yet in its place; told it is out of
    // sight once the window is hidden or minimised.
    const auto expectInTime = [&](const json &event, const char *what) {
        const json &state = event["window"];
        if (event["argument"] == true)
            EXPECT_TRUE(state["visible"] == false || state["bounds"] != shownBounds)
                << what << ": told it is seen once the window already was: " << state.dump();
        else
            EXPECT_TRUE(state["visible"] == false || state["iconic"] == true)
                << what << ": told it is out of sight while the window was not yet: " << state.dump();
    };
    const std::vector<json> first = visibilityEvents(install);
    EXPECT_EQ(toldValues(first), (std::vector<bool>{true})) << "shown at the first frame";
    for (const json &event : first)
        expectInTime(event, "shown at the first frame");

    const auto close = [&] { SendMessageW(window, WM_CLOSE, 0, 0); };
    const auto sendShowWindow = [&](BOOL shown, LPARAM status) {
        return [=] { SendMessageW(window, WM_SHOWWINDOW, shown, status); };
    };
    // The app's own buttons go through its channel; the close comes back to the window posted.
    const auto pressButton = [&](WPARAM button) {
        return [=] { SendMessageW(canvas, kPressCaptionButtonMessage, button, 0); };
    };
    const struct {
        const char *what;
        std::function<void()> step;
        std::vector<bool> told;
    } steps[] = {
        // Another window's show or hide: wParam says what would happen to an owned window, and
        // this one has no owner.
        {"told its owner is closing while shown", sendShowWindow(FALSE, SW_PARENTCLOSING), {}},
        {"told another window was zoomed while shown", sendShowWindow(FALSE, SW_OTHERZOOM), {}},
        {"closed to the notification area", close, {false}},
        {"closed again while hidden", close, {}},
        {"told its owner is opening while hidden", sendShowWindow(TRUE, SW_PARENTOPENING), {}},
        {"told another window was unzoomed while hidden", sendShowWindow(TRUE, SW_OTHERUNZOOM), {}},
        {"opened from the tray's menu",
         [&] { SendMessageW(window, WM_COMMAND, MAKEWPARAM(kTrayCommandOpen, 0), 0); },
         {true}},
        {"minimised", [&] { ShowWindow(window, SW_MINIMIZE); }, {false}},
        {"shown while minimised", [&] { ShowWindow(window, SW_SHOW); }, {}},
        {"restored", [&] { ShowWindow(window, SW_RESTORE); }, {true}},
        {"minimised with the app's own button", pressButton(kCaptionButtonMinimise), {false}},
        {"restored from the taskbar", [&] { SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0); }, {true}},
        {"closed with the app's own button", pressButton(kCaptionButtonClose), {false}},
        {"opened from the tray's icon",
         [&] { SendMessageW(window, kTrayIconMessage, 1, WM_LBUTTONUP); },
         {true}},
        {"minimised, then closed to the tray",
         [&] {
             ShowWindow(window, SW_MINIMIZE);
             close();
         },
         {false}},
        {"opened from the tray's icon while minimised",
         [&] { SendMessageW(window, kTrayIconMessage, 1, WM_LBUTTONUP); },
         {true}},
    };
    std::vector<bool> expected{true};
    for (const auto &step : steps) {
        const std::size_t before = visibilityEvents(install).size();
        step.step();
        expected.insert(expected.end(), step.told.begin(), step.told.end());
        // A posted change is told a moment later; one told twice shows at the next step.
        waitUntil([&] { return visibilityEvents(install).size() >= expected.size(); });
        const std::vector<json> events = visibilityEvents(install);
        EXPECT_EQ(toldValues(events), expected) << step.what;
        EXPECT_EQ(IsWindowVisible(window) && !IsIconic(window), expected.back()) << step.what;
        for (std::size_t i = before; i < events.size(); ++i)
            expectInTime(events[i], step.what);
    }
    EXPECT_EQ(boundsOf(window), shownBounds);

    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

} // namespace
