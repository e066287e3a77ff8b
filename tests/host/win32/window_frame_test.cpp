// The dark frame of the main window and how it follows the user's app theme.
#include "host_run.h"

#include <gtest/gtest.h>

#include <dwmapi.h>

#include <map>

namespace {

using nlohmann::json;

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr DWORD kDarkMode = 20;
constexpr DWORD kCornerPreference = 33;
constexpr DWORD kBorderColour = 34;
constexpr DWORD kCaptionColour = 35;
constexpr DWORD kBackdrop = 38;

// An empty value deletes the registry value instead of writing a default, which is how the case of
// a user without any setting is produced.
void setLightTheme(const std::optional<DWORD> &value) {
    if (value)
        RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &*value,
                        sizeof *value);
    else
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
}

// The attributes set since the given number of recorded calls, by attribute number.
std::map<DWORD, json> attributesSince(const HostInstall &install, std::size_t first) {
    // Keyed by attribute, so when one is set twice after the mark the later value wins.
    std::map<DWORD, json> set;
    const std::vector<json> calls = install.systemCalls("DwmSetWindowAttribute");
    for (std::size_t i = first; i < calls.size(); ++i)
        set[calls[i]["attribute"]] = calls[i]["value"];
    return set;
}

struct ThemeCase {
    const char *name;
    std::optional<DWORD> appsUseLightTheme;
    std::optional<DWORD> darkMode; // none: the attribute is not set
};

TEST(WindowFrame, FollowsAppsUseLightThemeAndAlwaysSetsTheFrameColours) {
    HostInstall install;
    PROCESS_INFORMATION host = install.start();
    ASSERT_TRUE(install.waitForReport()["systemCallsRecorded"]);
    HWND window = findMainWindow();

    const ThemeCase cases[] = {
        {"no theme value", std::nullopt, std::nullopt},
        {"dark apps", 0u, TRUE},
        {"light apps", 1u, FALSE},
    };
    for (const ThemeCase &c : cases) {
        setLightTheme(c.appsUseLightTheme);
        // The mark is taken before the message. SendMessageW returns once the host's window
        // procedure has handled it, so the calls made there can be read straight away.
        const std::size_t before = install.systemCalls("DwmSetWindowAttribute").size();
        SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
        const std::map<DWORD, json> set = attributesSince(install, before);
        // The registry value is the inverse of the attribute: 0 (no light theme) expects TRUE, 1
        // expects FALSE. With no value the attribute must be left alone, not set to FALSE.
        if (c.darkMode)
            EXPECT_EQ(set.at(kDarkMode), *c.darkMode) << c.name;
        else
            EXPECT_FALSE(set.contains(kDarkMode)) << c.name;
        // A COLORREF is laid out as 0x00BBGGRR, so this is red 2A, green 2A, blue 2E. at() throws
        // when the attribute was not set, which also fails the test.
        EXPECT_EQ(set.at(kBorderColour), 0x002E2A2A) << c.name;
        EXPECT_EQ(set.at(kCaptionColour), 0x000B0A0A) << c.name;
        EXPECT_EQ(set.at(kCornerPreference), 2) << c.name << ": round";
        EXPECT_EQ(set.at(kBackdrop), 1) << c.name << ": no backdrop";
    }
    // The value lives in the user's registry and would outlast this process, so it is removed
    // again.
    setLightTheme(std::nullopt);

    // Activation applies the frame again (the window manager may have reset it).
    const std::size_t before = install.systemCalls("DwmSetWindowAttribute").size();
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(attributesSince(install, before).contains(kBorderColour));

    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

} // namespace
