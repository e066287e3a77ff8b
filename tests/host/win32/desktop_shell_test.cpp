// Links and folders are handed to the desktop's shell, not started by this process: Explorer
// starts what it is asked to, as it does when the user opens it there, so it does not inherit
// this process's elevation. The shell is a stand-in here that records the request.
#include "core/system/desktop_shell.h"

#include "stand_in_desktop_shell.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <exdisp.h>

#include <filesystem>
#include <string>

namespace {

std::string narrow(const std::wstring &text) {
    return std::filesystem::path(text).string();
}

TEST(DesktopShell, AddressesAndFoldersGoToTheDesktopsShell) {
    struct Case {
        const char *name;
        bool (*open)(const std::wstring &);
        std::wstring given;
        std::wstring file;
        std::wstring arguments;
    };
    const std::wstring logs = L"C:\\users\\someone, else\\AppData\\Roaming\\ZelmoVPN\\logs\\zelmo-logs-1.txt";
    const Case cases[] = {
        {"web address", &DesktopShell::openAddress, L"https://127.0.0.1:8443/support?a=1,2&b=%20",
         L"https://127.0.0.1:8443/support?a=1,2&b=%20", L""},
        {"folder", &DesktopShell::revealInExplorer, logs, DesktopShell::explorerPath(),
         L"/select,\"" + logs + L"\""},
    };
    StandInDesktopShell &shell = StandInDesktopShell::registered();
    ASSERT_TRUE(shell.isRegistered());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shell.clear();
        EXPECT_TRUE(c.open(c.given));
        ASSERT_EQ(shell.searches().size(), 1u);
        EXPECT_EQ(shell.searches()[0].first, SWC_DESKTOP);
        EXPECT_NE(shell.searches()[0].second & SWFO_NEEDDISPATCH, 0);
        ASSERT_EQ(shell.executions().size(), 1u);
        const StandInDesktopShell::Execution &execution = shell.executions()[0];
        EXPECT_EQ(narrow(execution.file), narrow(c.file));
        EXPECT_TRUE(execution.argumentsGiven);
        EXPECT_EQ(narrow(execution.arguments), narrow(c.arguments));
        EXPECT_FALSE(execution.folderGiven);
        EXPECT_FALSE(execution.verbGiven) << "the default verb, as a double click";
        EXPECT_EQ(execution.show, SW_SHOWNORMAL);
    }
}

TEST(DesktopShell, ExplorerIsNamedByItsFullPath) {
    wchar_t windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::wstring path = DesktopShell::explorerPath();
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(windows) / L"explorer.exe");
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace
