// Closing to the notification area, quitting from it, and the engine clean-up around the app.
#include "host_run.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;

// The clean-up as PowerShell receives it: nothing in it comes from a process-id file.
const std::string kCleanUpScript =
    "$ErrorActionPreference = 'SilentlyContinue'; "
    "$folder = Join-Path $env:TEMP 'zelmovpn'; "
    "$session = (Get-Process -Id $PID).SessionId; "
    "foreach ($name in @('xray.pid', 'singbox.pid', 'ping.pid')) { "
    "$file = Join-Path $folder $name; "
    "if (Test-Path -LiteralPath $file) { "
    "$text = ([string](Get-Content -LiteralPath $file -Raw)).Trim(); "
    "if ($text -match '^[0-9]{1,10}$') { "
    "$id = [long]$text; "
    "$written = (Get-Item -LiteralPath $file).LastWriteTime; "
    "$engine = Get-CimInstance Win32_Process -Filter ('ProcessId = ' + $id) | Where-Object { "
    "($_.Name -eq 'xray.exe' -or $_.Name -eq 'sing-box.exe') -and $_.SessionId -eq $session -and "
    "$_.CreationDate -le $written }; "
    "if ($engine) { & (Join-Path ([Environment]::SystemDirectory) 'taskkill.exe') /F /PID $id 2>$null } "
    "}; "
    "Remove-Item -LiteralPath $file -Force -ErrorAction SilentlyContinue "
    "} "
    "}; "
    "Get-CimInstance Win32_Process | Where-Object { "
    "($_.Name -eq 'xray.exe' -or $_.Name -eq 'sing-box.exe') -and $_.SessionId -eq $session -and "
    "($_.CommandLine -like '*zelmovpn*' -or $_.CommandLine -like '*korvane*') } | "
    "ForEach-Object { Stop-Process -Id $_.ProcessId -Force -ErrorAction SilentlyContinue }";

const json kCleanUpArguments = {"-NoProfile", "-NonInteractive", "-WindowStyle",
                                "Hidden",     "-Command",        kCleanUpScript};

std::vector<json> balloons(const HostInstall &install) {
    std::vector<json> shown;
    for (const json &call : install.trayCalls()) {
        if (call["message"] == "modify" && call.contains("infoTitle"))
            shown.push_back(call);
    }
    return shown;
}

TEST(TrayAndClose, ClosingHidesTheWindowAndShowsTheBalloonOnlyTheFirstTime) {
    HostInstall install;
    PROCESS_INFORMATION host = install.start();
    ASSERT_TRUE(install.waitForReport()["systemCallsRecorded"]);
    HWND window = findMainWindow();

    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(WaitForSingleObject(host.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "closing never quits";
    const std::vector<json> first = balloons(install);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["infoTitle"], "Zelmo VPN is still running");
    EXPECT_EQ(first[0]["info"], "Your tunnel stays up. Open it again from here, or right-click to quit.");
    EXPECT_EQ(first[0]["infoFlags"], 0);
    EXPECT_TRUE(first[0]["accepted"]);

    // Opened from the tray's left click, then closed again: no second balloon.
    SendMessageW(window, WM_APP + 1, 1, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    // And from the menu's Open command.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(1001, 0), 0);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(balloons(install).size(), 1u);

    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

TEST(TrayAndClose, TheIconComesBackWhenTheTaskbarIsCreatedAgain) {
    HostInstall install;
    PROCESS_INFORMATION host = install.start();
    install.waitForReport();
    // What Explorer broadcasts after a restart, when every icon is gone.
    SendMessageW(findMainWindow(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    const std::vector<json> calls = install.trayCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back()["message"], "add");
    EXPECT_EQ(calls.back()["id"], 1);
    EXPECT_EQ(calls.back()["tip"], "Zelmo VPN");
    EXPECT_TRUE(calls.back()["accepted"]);
    // Added again, the icon still carries the balloon of the first close.
    SendMessageW(findMainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(install.trayCalls().back()["infoTitle"], "Zelmo VPN is still running");
    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

TEST(TrayAndClose, TheSharedFallbackIconIsNeverDestroyed) {
    HostInstall install;
    install.setEnvironment("ZELMO_TEST_APP_FAIL_ICONS", "1");
    PROCESS_INFORMATION host = install.start();
    ASSERT_EQ(install.waitForReport()["iconLoadsFail"], true);
    // Added again without its own icon, the tray shows the system's application icon; a second
    // taskbar restart and the quit release it.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    SendMessageW(findMainWindow(), taskbarCreated, 0, 0);
    SendMessageW(findMainWindow(), taskbarCreated, 0, 0);
    EXPECT_EQ(quitThroughTray(host), 0u);
    EXPECT_FALSE(install.systemCalls("LoadImageW").empty());
    const std::vector<json> destroyed = install.systemCalls("DestroyIcon");
    ASSERT_FALSE(destroyed.empty()) << "the program's own icon of the first add is released";
    EXPECT_EQ(destroyed.front()["sharedApplicationIcon"], false);
    for (const json &call : destroyed)
        EXPECT_EQ(call["sharedApplicationIcon"], false);
    EXPECT_TRUE(install.trayCalls().back()["message"] == "delete");
    closeProcess(host);
}

TEST(TrayAndClose, QuitRemovesTheIconDestroysTheWindowAndEndsWithZero) {
    HostInstall install;
    PROCESS_INFORMATION host = install.start();
    install.waitForReport();
    SendMessageW(findMainWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(quitThroughTray(host), 0u);
    EXPECT_EQ(findMainWindow(), nullptr);
    const std::vector<json> calls = install.trayCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back()["message"], "delete");
    EXPECT_EQ(calls.back()["id"], 1);
    closeProcess(host);
}

TEST(EngineCleanUp, RunsBeforeTheWindowBeforeTheAppAndAtQuitButNotInTheDestructor) {
    HostInstall install;
    // Each of the first two runs takes a moment, in which the test looks at the window.
    install.setStandInRules(json::array(
        {{{"program", "powershell"}, {"times", 2}, {"delayMs", 2000}}, {{"program", "powershell"}}}));
    PROCESS_INFORMATION host = install.start();

    ASSERT_TRUE(waitUntil([&] { return install.standInCalls().size() >= 1; }));
    EXPECT_EQ(findMainWindow(), nullptr) << "the first run comes before the window exists";

    ASSERT_TRUE(waitUntil([&] { return install.standInCalls().size() >= 2; }));
    HWND window = findMainWindow();
    EXPECT_NE(window, nullptr) << "the second run comes after the window is created";
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(install.report()) << "and before the app starts";

    const json report = install.waitForReport();
    EXPECT_EQ(report["standInCallsAtStart"], 2);
    EXPECT_EQ(install.standInCalls().size(), 2u);

    EXPECT_EQ(quitThroughTray(host), 0u);
    const std::vector<json> calls = install.standInCalls();
    ASSERT_EQ(calls.size(), 3u) << "the destructor does not clean up again";
    // The app hears of the end once, before the engines go: after the two clean-ups of the start
    // and before the one of the Quit.
    const json atEnd = install.waitForReport();
    EXPECT_EQ(atEnd["hostLifecycle"], json::array({{{"method", "ending"}, {"standInCalls", 2}}}));
    for (const json &call : calls) {
        EXPECT_EQ(call["program"], "powershell.exe");
        EXPECT_EQ(call["args"], kCleanUpArguments);
        EXPECT_EQ(call["env"]["TEMP"], (install.folder() / "temp").string());
    }
    closeProcess(host);
}

TEST(EngineCleanUp, AProcessIdFileWithACommandInItNeverReachesACommand) {
    HostInstall install;
    const auto engines = install.folder() / "temp" / "zelmovpn";
    std::filesystem::create_directories(engines);
    std::ofstream(engines / "xray.pid") << "12; Stop-Computer";
    std::ofstream(engines / "ping.pid") << "12\r\n";
    PROCESS_INFORMATION host = install.start();
    install.waitForReport();
    EXPECT_EQ(quitThroughTray(host), 0u);

    const std::vector<json> calls = install.standInCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const json &call : calls) {
        // Only PowerShell was started, always with the fixed script: the file's text is read by
        // the script and checked to be digits only before it becomes a number.
        EXPECT_EQ(call["program"], "powershell.exe");
        EXPECT_EQ(call["args"], kCleanUpArguments);
        EXPECT_EQ(call["args"].dump().find("Stop-Computer"), std::string::npos);
    }
    closeProcess(host);
}

TEST(EngineCleanUp, APowerShellInTheStartFolderIsNeverRun) {
    HostInstall::Layout layout;
    layout.powerShellOnlyInStartFolder = true;
    HostInstall install(layout);
    PROCESS_INFORMATION host = install.start();
    install.waitForReport();
    EXPECT_EQ(quitThroughTray(host), 0u);
    EXPECT_TRUE(install.standInCalls().empty())
        << "the clean-up ran the powershell.exe of the program's own folder";
    closeProcess(host);
}

} // namespace
