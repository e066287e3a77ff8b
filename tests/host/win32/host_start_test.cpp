// Starting ZelmoVPN.exe: the window, one instance per user, the arguments and the app library.
#include "host_run.h"

#include <gtest/gtest.h>

#include <list>

namespace {

using nlohmann::json;

class HostStart : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto &process : _processes)
            closeProcess(process);
    }

    PROCESS_INFORMATION &started(const HostInstall &install, const std::wstring &arguments = L"") {
        _processes.push_back(install.start(arguments));
        return _processes.back();
    }

private:
    // A list: references to its elements stay valid as more are started.
    std::list<PROCESS_INFORMATION> _processes;
};

TEST_F(HostStart, OpensTheMainWindowHiddenAndShowsItAtTheAppsFirstFrame) {
    HostInstall install;
    auto &host = started(install);
    const json report = install.waitForReport();

    const json &atStart = report["atStart"];
    EXPECT_EQ(atStart["class"], "ZelmoVPN.MainWindow");
    EXPECT_EQ(atStart["title"], "Zelmo VPN");
    // At 96 DPI logical and physical pixels agree: origin (80, 40), 1200 x 720.
    EXPECT_EQ(atStart["dpi"], 96);
    EXPECT_EQ(atStart["bounds"], json::array({80, 40, 1280, 760}));
    EXPECT_EQ(atStart["minimumTrackSize"], json::array({1100, 700}));
    EXPECT_FALSE(atStart["visible"]) << "the window appears only with the app's first frame";
    EXPECT_TRUE(atStart["viewParentIsWindow"]);
    EXPECT_EQ(atStart["viewInClient"], atStart["client"]) << "the view fills the client area";
    // No caption and no top border: the client area starts at the window's top edge.
    RECT window{};
    GetWindowRect(findMainWindow(), &window);
    POINT clientOrigin{0, 0};
    ClientToScreen(findMainWindow(), &clientOrigin);
    EXPECT_EQ(clientOrigin.y, window.top);

    EXPECT_EQ(report["firstFrameOutcome"]["kind"], "success");
    EXPECT_TRUE(report["afterFirstFrame"]["visible"]);
    EXPECT_TRUE(report["afterFirstFrame"]["appWindowFillsView"]);
    EXPECT_TRUE(IsWindowVisible(findMainWindow()));

    // Maximised, the client area is the monitor's work area: no caption strip, no border.
    ShowWindow(findMainWindow(), SW_MAXIMIZE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(findMainWindow(), MONITOR_DEFAULTTONEAREST), &monitor);
    RECT client{};
    GetClientRect(findMainWindow(), &client);
    MapWindowPoints(findMainWindow(), nullptr, reinterpret_cast<POINT *>(&client), 2);
    EXPECT_TRUE(EqualRect(&client, &monitor.rcWork));

    EXPECT_EQ(quitThroughTray(host), 0u);
}

// The display scale as Wine takes it from the user's settings, for the starts in one scope.
class DisplayScale {
public:
    explicit DisplayScale(DWORD dpi) {
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
    ~DisplayScale() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels"); }
    DisplayScale(const DisplayScale &) = delete;
    DisplayScale &operator=(const DisplayScale &) = delete;

private:
    static constexpr wchar_t kKey[] = L"Control Panel\\Desktop";
};

TEST_F(HostStart, ScalesTheWindowAndItsMinimumAt150Percent) {
    const DisplayScale scale(144);
    HostInstall install;
    auto &host = started(install);
    const json atStart = install.waitForReport()["atStart"];
    EXPECT_EQ(atStart["dpi"], 144);
    EXPECT_EQ(atStart["bounds"], json::array({120, 60, 1920, 1140})) << "1800 x 1080 from (120, 60)";
    EXPECT_EQ(atStart["minimumTrackSize"], json::array({1650, 1050}));
    EXPECT_EQ(quitThroughTray(host), 0u);
}

TEST_F(HostStart, PassesTheArgumentsAsUtf8InOrderWithAnUnpairedSurrogateAsEmptyText) {
    HostInstall install;
    std::wstring arguments = L"--minimized \"two words\" \u0633\u0644\u0627\u0645 ";
    arguments += wchar_t(0xD800);
    arguments += L"x last";
    auto &host = started(install, arguments);
    const json report = install.waitForReport();
    EXPECT_EQ(report["arguments"],
              json::array({"--minimized", "two words", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", "", "last"}));
    EXPECT_EQ(quitThroughTray(host), 0u);
}

TEST_F(HostStart, SecondStartExitsWithZeroAndBringsTheHiddenWindowBack) {
    HostInstall install;
    auto &first = started(install);
    install.waitForReport();
    HWND window = findMainWindow();
    SendMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindowVisible(window));

    HostInstall secondInstall;
    auto &second = started(secondInstall);
    EXPECT_EQ(waitForExit(second), 0u);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_FALSE(secondInstall.report()) << "the second instance never starts the app";
    EXPECT_EQ(secondInstall.standInCalls().size(), 0u) << "nor cleans up";

    EXPECT_EQ(quitThroughTray(first), 0u);
}

TEST_F(HostStart, SecondStartBeforeTheFirstHasItsWindowPostsNothing) {
    HostInstall install;
    // The first clean-up, which runs before the window exists, takes a while; the app never
    // reports a frame, so only a wake-up could show the window.
    install.setStandInRules(json::array(
        {{{"program", "powershell"}, {"once", true}, {"delayMs", 3000}}, {{"program", "powershell"}}}));
    install.setEnvironment("ZELMO_TEST_APP_NO_FIRST_FRAME", "1");
    auto &first = started(install);
    ASSERT_TRUE(waitUntil([&] { return install.standInCalls().size() == 1; }));
    ASSERT_EQ(findMainWindow(), nullptr);

    HostInstall secondInstall;
    auto &second = started(secondInstall);
    const json report = install.waitForReport();
    EXPECT_EQ(waitForExit(second), 0u);
    EXPECT_FALSE(IsWindowVisible(findMainWindow()));

    EXPECT_EQ(quitThroughTray(first), 0u);
}

TEST_F(HostStart, SecondStartTakesOverWhenTheFirstEndsWithinTheWait) {
    // An elevated restart: the old process ends right after starting the new one.
    HostInstall install;
    auto &first = started(install);
    install.waitForReport();

    // Hidden, so that the new process's wake-up shows when it has come and the wait begun.
    HWND window = findMainWindow();
    SendMessageW(window, WM_CLOSE, 0, 0);
    HostInstall restarted;
    auto &second = started(restarted);
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(window) != FALSE; }));
    EXPECT_EQ(quitThroughTray(first), 0u);
    const json report = restarted.waitForReport();
    EXPECT_TRUE(report["afterFirstFrame"]["visible"]);
    EXPECT_EQ(quitThroughTray(second), 0u);
}

struct FailingStart {
    const char *name;
    HostInstall::Layout layout;
    const char *appExitCode;
};

TEST_F(HostStart, WindowCreationFailsWithExitCodeOne) {
    const FailingStart cases[] = {
        {"no data folder", {false, false}, ""},
        {"no app library", {true, false}, ""},
        {"no entry point in the library", {true, true, true}, ""},
        {"the app does not start", {true, true}, "3"},
    };
    for (const FailingStart &c : cases) {
        HostInstall install(c.layout);
        install.setEnvironment("ZELMO_TEST_APP_EXIT_CODE", c.appExitCode);
        auto &host = started(install);
        EXPECT_EQ(waitForExit(host), 1u) << c.name;
        EXPECT_EQ(findMainWindow(), nullptr) << c.name;
        // The clean-up before the window and the one before the app ran; the destructor adds none.
        EXPECT_EQ(install.standInCalls().size(), 2u) << c.name;
    }
}

} // namespace
