// The four plugin channels as the app reaches them through the running host.
#include "host_run.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;

// One entry of the script the test app plays. Arguments and results are tagged with their type,
// and "none" stands for no value.
json call(const std::string &channel, const std::string &method, json argument = {{"none", nullptr}}) {
    return {{"channel", channel}, {"method", method}, {"argument", argument}};
}

json real(double value) {
    return {{"real", value}};
}
json number(int value) {
    return {{"int", value}};
}
json text(const std::string &value) {
    return {{"text", value}};
}
json boolean(bool value) {
    return {{"bool", value}};
}
// The entries are a plain JSON object whose values are tagged in turn; the tag goes around the
// whole map.
json map(const json &entries) {
    return {{"map", entries}};
}
json list(const json &items) {
    return {{"list", items}};
}
// Both numbers are tagged real, so as an expected value this also requires the host to answer with
// reals.
json sizeMap(double width, double height) {
    return map({{"width", real(width)}, {"height", real(height)}});
}
json pointMap(double x, double y) {
    return map({{"x", real(x)}, {"y", real(y)}});
}

json success(const json &value = {{"none", nullptr}}) {
    return {{"kind", "success"}, {"value", value}};
}
const json kNotImplemented = {{"kind", "notImplemented"}};

std::string kind(const json &outcome) {
    return outcome["kind"];
}
// An outcome without a code gives "", so a call that unexpectedly succeeds fails the comparison
// instead of throwing.
std::string code(const json &outcome) {
    return outcome.value("code", "");
}

// The plugin dialog belongs to the host's main window.
HWND findOpenDialog() {
    HWND dialog = nullptr;
    // Passing the last hit back in continues the search behind it. "#32770" is the class of all
    // standard dialogs, so other programs' dialogs turn up as well and the owner check sorts them
    // out.
    while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr) {
        if (GetWindow(dialog, GW_OWNER) == findMainWindow() && IsWindowVisible(dialog))
            return dialog;
    }
    return nullptr;
}

TEST(PluginChannels, WindowManagementActsOnTheMainWindowInLogicalPixels) {
    // The calls run in this order against one window, and each outcome has the index of its call.
    // Later entries build on earlier ones: 5 reads what 4 set, and 14 depends on 10 and 13. A call
    // inserted in the middle shifts every index below.
    const json calls = json::array({
        call("zelmo/window_manager", "ensureInitialized"),                                              // 0
        call("zelmo/window_manager", "waitUntilReadyToShow"),                                           // 1
        call("zelmo/window_manager", "getSize"),                                                        // 2
        call("zelmo/window_manager", "getPosition"),                                                    // 3
        call("zelmo/window_manager", "setSize", map({{"width", number(1300)}, {"height", real(800)}})), // 4
        call("zelmo/window_manager", "getSize"),                                                        // 5
        call("zelmo/window_manager", "setPosition", pointMap(100, 50)),                                 // 6
        call("zelmo/window_manager", "getPosition"),                                                    // 7
        call("zelmo/window_manager", "isMaximized"),                                                    // 8
        call("zelmo/window_manager", "isFullScreen"),                                                   // 9
        call("zelmo/window_manager", "setFullScreen", boolean(true)),                                   // 10
        call("zelmo/window_manager", "isFullScreen"),                                                   // 11
        call("zelmo/window_manager", "getSize"),                                                        // 12
        call("zelmo/window_manager", "setFullScreen", boolean(false)),                                  // 13
        call("zelmo/window_manager", "getSize"),                                                        // 14
        call("zelmo/window_manager", "minimize"),                                                       // 15
        call("zelmo/window_manager", "isMinimized"),                                                    // 16
        call("zelmo/window_manager", "restore"),                                                        // 17
        call("zelmo/window_manager", "isMinimized"),                                                    // 18
        call("zelmo/window_manager", "setMinimumSize",
             map({{"width", real(600)}, {"height", real(400)}, {"devicePixelRatio", real(1.5)}})), // 19
        call("zelmo/window_manager", "setSize", text("big")),                                      // 20
        call("zelmo/window_manager", "setFullScreen", number(1)),                                  // 21
        call("zelmo/window_manager", "setMinimumSize", sizeMap(1, 1)),                             // 22
        call("zelmo/window_manager", "maximize"),                                                  // 23
        call("zelmo/window_manager", "setTitle", text("Zelmo VPN")),                               // 24
        call("zelmo/window_manager", "setMaximizable", boolean(false)),                            // 25
        call("zelmo/window_manager", "setResizable", boolean(true)),                               // 26
        call("zelmo/window_manager", "focus"),                                                     // 27
        call("zelmo/window_manager", "show"),                                                      // 28
        call("zelmo/window_manager", "unmaximize"),                                                // 29
        call("zelmo/window_manager", "setSkipTaskbar", boolean(true)),                             // 30
        call("zelmo/window_manager", "setSkipTaskbar", boolean(false)),                            // 31
        call("zelmo/window_manager", "startDragging"),                                             // 32
        call("zelmo/window_manager", "close"),                                                     // 33
    });
    HostInstall install;
    // Has to come before start(), because the child receives the path of the calls through its
    // environment.
    install.setAppCalls(calls);
    PROCESS_INFORMATION host = install.start();
    const json report = install.waitForReport();
    const json &o = report["outcomes"];
    // Fatal, because the indexes below would otherwise reach past the end of the array.
    ASSERT_EQ(o.size(), calls.size());
    EXPECT_EQ(o[0]["value"], success()["value"]);
    EXPECT_EQ(kind(o[1]), "success");
    EXPECT_EQ(o[2]["value"], sizeMap(1200, 720));
    EXPECT_EQ(o[3]["value"], pointMap(80, 40));
    EXPECT_EQ(kind(o[4]), "success");
    // Call 4 gave the width as an int and the height as a real; both are accepted, and the answer
    // is real throughout.
    EXPECT_EQ(o[5]["value"], sizeMap(1300, 800));
    EXPECT_EQ(o[7]["value"], pointMap(100, 50));
    EXPECT_EQ(o[8]["value"], boolean(false));
    EXPECT_EQ(o[9]["value"], boolean(false));
    EXPECT_EQ(o[11]["value"], boolean(true));
    // Ties the test to a display of 2560 x 1600 at 96 DPI, where logical and physical pixels
    // agree.
    EXPECT_EQ(o[12]["value"], sizeMap(2560, 1600)) << "full screen covers the display";
    EXPECT_EQ(o[14]["value"], sizeMap(1300, 800)) << "and gives the earlier size back";
    EXPECT_EQ(o[16]["value"], boolean(true));
    EXPECT_EQ(o[18]["value"], boolean(false));
    EXPECT_EQ(kind(o[19]), "success");
    EXPECT_TRUE(report["afterCalls"]["appWindowFillsView"]) << "the app's window follows the view's new size";
    // 600 * 1.5 = 900 and 400 * 1.5 = 600: the ratio sent with the call counts, not the window's
    // own scale of 1.0. The value is read after all calls, so it also shows that the rejected call
    // 22 left the limit alone.
    EXPECT_EQ(report["afterCalls"]["minimumTrackSize"], json::array({900, 600}))
        << "600 x 400 measured at 1.5";
    // 20 sends text where a map belongs, 21 an int where a bool belongs, and 22 a size without the
    // devicePixelRatio that 19 has.
    for (int invalid : {20, 21, 22})
        EXPECT_EQ(code(o[invalid]), "invalid_argument") << invalid;
    // Maximising is not offered on this channel, although unmaximize (29) is answered with
    // success.
    EXPECT_EQ(kind(o[23]), "notImplemented");
    for (int done : {24, 25, 26, 27, 28, 29, 30, 31, 32, 33})
        EXPECT_EQ(kind(o[done]), "success") << done;
    // Call 25 took the maximise box away, and setResizable(true) in 26 must not bring it back.
    EXPECT_FALSE(GetWindowLongPtrW(findMainWindow(), GWL_STYLE) & WS_MAXIMIZEBOX);
    // "close" hides to the notification area; the program keeps running.
    EXPECT_TRUE(waitUntil([] { return IsWindowVisible(findMainWindow()) == FALSE; }));
    // A wait of 0 ms only asks for the state: a timeout means the process is still running.
    EXPECT_EQ(WaitForSingleObject(host.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

// Windows tells a window of a new DPI with WM_DPICHANGED and a suggested rectangle at the new
// scale, which the window takes; the limits the app set must let it.
TEST(PluginChannels, SizeLimitsFollowTheWindowToANewScale) {
    // The same size as minimum and maximum leaves the window exactly one size, so limits that
    // stayed in the old scale would clamp the suggested rectangle.
    const json limit = map({{"width", real(1200)}, {"height", real(720)}, {"devicePixelRatio", real(1.0)}});
    // The dpiChange entries are not channel calls: they give the window a new DPI with a suggested
    // rectangle, and their outcomes hold the window's bounds and limits afterwards. At 144 DPI the
    // rectangle measures 1880 - 80 = 1800 by 1120 - 40 = 1080, which is 1200 x 720 times 1.5.
    const json calls = json::array({
        call("zelmo/window_manager", "setMinimumSize", limit),                  // 0
        call("zelmo/window_manager", "setMaximumSize", limit),                  // 1
        {{"dpiChange", 144}, {"suggested", json::array({80, 40, 1880, 1120})}}, // 2: to 150 %
        call("zelmo/window_manager", "getSize"),                                // 3
        {{"dpiChange", 96}, {"suggested", json::array({80, 40, 1280, 760})}},   // 4: back to 100 %
        call("zelmo/window_manager", "getSize"),                                // 5
    });
    HostInstall install;
    install.setAppCalls(calls);
    PROCESS_INFORMATION host = install.start();
    const json report = install.waitForReport();
    const json &o = report["outcomes"];
    ASSERT_EQ(o.size(), calls.size());
    EXPECT_EQ(kind(o[0]), "success");
    EXPECT_EQ(kind(o[1]), "success");
    EXPECT_EQ(o[2]["bounds"], json::array({80, 40, 1880, 1120})) << "the suggested rectangle, not clamped";
    // Both limits have grown by 1.5 without the app setting them again.
    EXPECT_EQ(o[2]["minimumTrackSize"], json::array({1800, 1080}));
    EXPECT_EQ(o[2]["maximumTrackSize"], json::array({1800, 1080}));
    // 1800 / 1.5 = 1200 and 1080 / 1.5 = 720.
    EXPECT_EQ(o[3]["value"], sizeMap(1200, 720)) << "the app still sees its own size";
    EXPECT_EQ(o[4]["bounds"], json::array({80, 40, 1280, 760}));
    // Back at 96 DPI the limits return to the exact values first set, so the scaling does not add
    // up over several changes.
    EXPECT_EQ(o[4]["minimumTrackSize"], json::array({1200, 720}));
    EXPECT_EQ(o[4]["maximumTrackSize"], json::array({1200, 720}));
    EXPECT_EQ(o[5]["value"], sizeMap(1200, 720));
    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

TEST(PluginChannels, DisplayQueryNotificationsAndFileDialog) {
    HostInstall install;
    const std::string chosen = (install.folder() / "chosen.exe").string();
    // The file exists before the host starts, and its extension matches the filter in groups.
    std::ofstream(install.folder() / "chosen.exe") << "x";
    // The smallest filter used here: one group with a label and one extension. Call 10 leaves the
    // groups out and is refused.
    const json groups =
        map({{"acceptedTypeGroups",
              list(json::array(
                  {map({{"label", text("Programs")}, {"extensions", list(json::array({text("exe")}))}})}))}});
    // The order matters for the notifications: 4 comes before any initialisation, 5 lacks the
    // shortcutPolicy that 6 has, and only after 6 can 7 succeed. Call 3 differs from 0 in case
    // alone, which shows that method names are case-sensitive.
    const json calls = json::array({
        call("zelmo/screen", "getPrimaryDisplay"),                                             // 0
        call("zelmo/screen", "getAllDisplays"),                                                // 1
        call("zelmo/screen", "getCursorScreenPoint"),                                          // 2
        call("zelmo/screen", "getprimarydisplay"),                                             // 3
        call("zelmo/notifications", "show", map({{"title", text("T")}, {"body", text("B")}})), // 4
        call("zelmo/notifications", "initialize", map({{"appName", text("Zelmo VPN")}})),      // 5
        call("zelmo/notifications", "initialize",
             map({{"appName", text("Zelmo VPN")}, {"shortcutPolicy", text("requireCreate")}})), // 6
        call("zelmo/notifications", "show",
             map({{"title", text("Connected")}, {"body", text("Your traffic goes through Germany")}})), // 7
        call("zelmo/notifications", "show", map({{"title", text("only a title")}})),                    // 8
        call("zelmo/notifications", "hide"),                                                            // 9
        call("zelmo/file_selector", "openFile", map(json::object())),                                   // 10
        call("zelmo/file_selector", "openFile", groups), // 11: cancelled
        call("zelmo/file_selector", "openFile", groups), // 12: chosen
        call("zelmo/file_selector", "saveFile", groups), // 13
    });
    install.setAppCalls(calls);
    PROCESS_INFORMATION host = install.start();

    // The two dialogs: the first is cancelled, in the second a file is chosen.
    HWND dialog = nullptr;
    // The app waits in call 11 until its dialog is answered, and the report holds the outcomes of
    // all calls. Both dialogs therefore have to be dealt with before waitForReport().
    ASSERT_TRUE(waitUntil([&] { return (dialog = findOpenDialog()) != nullptr; }));
    // Has the same effect as pressing Cancel. The message is posted, so the dialog may still be
    // open when the next line runs.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    // Only a different handle counts as the second dialog, since the first can stay visible for a
    // moment.
    ASSERT_TRUE(waitUntil([&] { return findOpenDialog() != nullptr && findOpenDialog() != dialog; }));
    dialog = findOpenDialog();
    // A full path makes the choice independent of the folder the dialog opens in.
    const std::wstring path = (install.folder() / "chosen.exe").wstring();
    // The file name field of the explorer-style dialog (cmb13), or of the old style (edt1).
    SetDlgItemTextW(dialog, 0x47c, path.c_str());
    // A dialog has just one of the two fields, and setting the other one does nothing. The text is
    // in place before the posted IDOK is handled.
    SetDlgItemTextW(dialog, 0x480, path.c_str());
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);

    const json report = install.waitForReport();
    const json &o = report["outcomes"];
    ASSERT_EQ(o.size(), calls.size());

    const json &primary = o[0]["value"]["map"];
    EXPECT_EQ(primary["size"], sizeMap(2560, 1600));
    EXPECT_EQ(primary["scaleFactor"], real(1.0));
    // Id and name vary with the machine, so only their type is checked; for the visible area only
    // its presence is.
    EXPECT_TRUE(primary["id"].contains("text"));
    EXPECT_TRUE(primary["name"].contains("text"));
    EXPECT_TRUE(primary.contains("visiblePosition"));
    EXPECT_TRUE(primary.contains("visibleSize"));
    // Expects exactly one display, described the same way as the primary one.
    EXPECT_EQ(o[1]["value"], list(json::array({o[0]["value"]})));
    // The pointer can be anywhere, so only the type of the coordinates is fixed.
    EXPECT_TRUE(o[2]["value"]["map"]["x"].contains("real"));
    EXPECT_TRUE(o[2]["value"]["map"]["y"].contains("real"));
    EXPECT_EQ(kind(o[3]), "notImplemented");

    EXPECT_EQ(code(o[4]), "not_initialized");
    EXPECT_EQ(code(o[5]), "invalid_argument");
    EXPECT_EQ(kind(o[6]), "success");
    EXPECT_EQ(kind(o[7]), "success");
    EXPECT_EQ(code(o[8]), "invalid_argument");
    EXPECT_EQ(kind(o[9]), "notImplemented");
    // The icon causes other tray calls too, so one matching entry anywhere in the log is enough.
    // value() supplies "" for entries without balloon texts.
    bool balloon = false;
    for (const json &trayCall : install.trayCalls())
        balloon =
            balloon || (trayCall["message"] == "modify" && trayCall.value("infoTitle", "") == "Connected" &&
                        trayCall.value("info", "") == "Your traffic goes through Germany");
    EXPECT_TRUE(balloon) << "the notification is a balloon of the notification-area icon";

    EXPECT_EQ(code(o[10]), "invalid_argument");
    // Cancelling is told apart from a choice by the empty value, not by an error code.
    EXPECT_EQ(o[11]["value"], json({{"none", nullptr}})) << "cancelled";
    EXPECT_EQ(o[12]["value"], text(chosen));
    EXPECT_EQ(kind(o[13]), "notImplemented");

    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

} // namespace
