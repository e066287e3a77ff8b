#include "core/system/windows_app_catalog.h"

#include "core/common/json.h"

#include <gtest/gtest.h>

#include "support/stand_in_commands.h"
#include "support/wait_for.h"

#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <optional>
#include <utility>

using namespace std::chrono_literals;

namespace {

const QString runningScript =
    QStringLiteral("$ErrorActionPreference='SilentlyContinue'\n"
                   "Get-Process | Where-Object { $_.Path -and $_.Path -like '*.exe' } | "
                   "Select-Object @{N='Name';E={$_.ProcessName}}, @{N='Path';E={$_.Path}} -Unique | "
                   "ConvertTo-Json -Compress");

const QString startMenuScript =
    QStringLiteral("$ErrorActionPreference='SilentlyContinue'\n"
                   "$shell = New-Object -ComObject WScript.Shell\n"
                   "$roots = @(\"$env:ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\", "
                   "\"$env:APPDATA\\Microsoft\\Windows\\Start Menu\\Programs\")\n"
                   "$roots | Where-Object { Test-Path -LiteralPath $_ } | ForEach-Object {\n"
                   "  $root = $_\n"
                   "  Get-ChildItem -LiteralPath $root -Recurse -Filter *.lnk | ForEach-Object {\n"
                   "    try {\n"
                   "      $shortcut = $shell.CreateShortcut($_.FullName)\n"
                   "      $target = [string]$shortcut.TargetPath\n"
                   "      if ($target -and $target -like '*.exe' -and (Test-Path -LiteralPath $target)) {\n"
                   "        [PSCustomObject]@{ Name = $_.BaseName; Path = $target }\n"
                   "      }\n"
                   "    } catch {}\n"
                   "  }\n"
                   "} | Sort-Object Path -Unique | Select-Object -First 250 | ConvertTo-Json -Compress");

// A script's output as PowerShell prints it: one compact JSON array of Name / Path objects.
QString listing(const QList<std::pair<QString, std::optional<QString>>> &items) {
    Json array = Json::array();
    for (const auto &[name, path] : items) {
        Json item = Json::object();
        item["Name"] = json::toStd(name);
        item["Path"] = path ? Json(json::toStd(*path)) : Json();
        array.push_back(std::move(item));
    }
    return json::compact(array);
}

StandInRule runningRule() {
    return StandInRule::forProgram("powershell").scriptContains("Get-Process");
}

StandInRule startMenuRule() {
    return StandInRule::forProgram("powershell").scriptContains("WScript.Shell");
}

WindowsAppEntry entry(const QString &processName, const QString &name, std::optional<QString> path,
                      WindowsAppSource source) {
    return WindowsAppEntry{
        .processName = processName, .name = name, .path = std::move(path), .source = source};
}

QStringList names(const QList<WindowsAppEntry> &entries) {
    QStringList result;
    for (const WindowsAppEntry &e : entries)
        result << e.name;
    return result;
}

class WindowsAppCatalogTest : public ::testing::Test {
protected:
    void SetUp() override { WindowsAppCatalog::resetCacheForTesting(); }
    void TearDown() override {
        WindowsAppCatalog::setClockForTesting({});
        WindowsAppCatalog::resetCacheForTesting();
    }
};

} // namespace

// ---- values and keys ----

TEST(WindowsAppSource, DeclarationOrderPutsRunningFirst) {
    EXPECT_EQ(static_cast<int>(WindowsAppSource::running), 0);
    EXPECT_EQ(static_cast<int>(WindowsAppSource::installed), 1);
    EXPECT_EQ(static_cast<int>(WindowsAppSource::manual), 2);
}

TEST(WindowsAppEntry, StorageValueIsThePathWhenKnownElseTheProcessName) {
    EXPECT_EQ(entry("Code.exe", "Code", QStringLiteral("C:\\Code\\Code.exe"), WindowsAppSource::running)
                  .storageValue(),
              QStringLiteral("C:\\Code\\Code.exe"));
    EXPECT_EQ(entry("notepad.exe", "notepad", std::nullopt, WindowsAppSource::running).storageValue(),
              QStringLiteral("notepad.exe"));
    EXPECT_EQ(entry("tool.exe", "tool", QString(), WindowsAppSource::manual).storageValue(),
              QStringLiteral("tool.exe"));
}

TEST(WindowsAppCatalog, NormalizeProcessName) {
    const std::pair<const char *, const char *> cases[] = {
        {"C:/Apps/Foo.EXE", "Foo.EXE"},
        {"C:\\Program Files\\Code\\Code.exe", "Code.exe"},
        {"C:\\Mixed/separators\\Tool.Exe", "Tool.Exe"},
        {"\\\\server\\share\\app.exe", "app.exe"},
        {"chrome", "chrome.exe"},
        {"  notepad.exe  ", "notepad.exe"},
        {"a.exe.bak", "a.exe.bak.exe"},
        {"exe", "exe.exe"},
        {".exe", ".exe"},
        {"C:\\Apps\\", ""},
        {"C:/Apps/", ""},
        {"/", ""},
        {"", ""},
        {"   ", ""},
        {"a'b\"; Remove-Item $env:TEMP", "a'b\"; Remove-Item $env:TEMP.exe"},
        {"C:\\x\\..\\evil $(calc).exe", "evil $(calc).exe"},
        {"Ünïcode", "Ünïcode.exe"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(WindowsAppCatalog::normalizeProcessName(QString::fromUtf8(input)),
                  QString::fromUtf8(expected))
            << input;
}

TEST(WindowsAppCatalog, CanonicalKey) {
    const std::pair<const char *, std::optional<const char *>> cases[] = {
        {"C:/Apps/Foo.exe", "c:\\apps\\foo.exe"},
        {"C:\\Tools\\App.EXE", "c:\\tools\\app.exe"},
        {"  c:/tools\\App.exe  ", "c:\\tools\\app.exe"},
        {"C:\\Apps\\", "c:\\apps\\"},
        {"/", "\\"},
        {" Chrome ", "chrome.exe"},
        {"chrome.EXE", "chrome.exe"},
        {"app.exe.bak", "app.exe.bak.exe"},
        {"ÄPP", "äpp.exe"},
        {"   ", std::nullopt},
        {"", std::nullopt},
        {"\t\n", std::nullopt},
    };
    for (const auto &[input, expected] : cases) {
        const std::optional<QString> key = WindowsAppCatalog::canonicalKey(QString::fromUtf8(input));
        if (expected)
            EXPECT_EQ(key, QString::fromUtf8(*expected)) << input;
        else
            EXPECT_EQ(key, std::nullopt) << input;
    }
    // A path and a bare name of the same program are different choices.
    EXPECT_NE(WindowsAppCatalog::canonicalKey(QStringLiteral("C:\\Apps\\app.exe")),
              WindowsAppCatalog::canonicalKey(QStringLiteral("app.exe")));
}

// ---- parsing a script's output ----

TEST(WindowsAppCatalog, ParseGivesNothingForEmptyNullOrMalformedOutput) {
    const char *outputs[] = {"",
                             "   \r\n\t",
                             "null",
                             " null\r\n",
                             "[",
                             "{\"Name\":",
                             "42",
                             "\"text\"",
                             "true",
                             "[]",
                             "{}",
                             "[1, \"a\", null, []]",
                             "nul",
                             "[{\"Name\":\"a\"}] trailing",
                             "<html>error</html>"};
    for (const char *output : outputs)
        EXPECT_TRUE(
            WindowsAppCatalog::_parseJsonList(QString::fromUtf8(output), WindowsAppSource::running).isEmpty())
            << output;
}

TEST(WindowsAppCatalog, ParseTakesOneObjectAsAListOfOne) {
    const QList<WindowsAppEntry> entries = WindowsAppCatalog::_parseJsonList(
        QStringLiteral(R"(  {"Name":"Visual Studio Code","Path":"C:\\Program Files\\Code\\Code.exe"}  )"),
        WindowsAppSource::installed);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0],
              entry("Code.exe", "Visual Studio Code", QStringLiteral("C:\\Program Files\\Code\\Code.exe"),
                    WindowsAppSource::installed));
}

TEST(WindowsAppCatalog, ParseReadsEachItem) {
    struct Case {
        const char *item;
        std::optional<WindowsAppEntry> expected;
    };
    const auto running = WindowsAppSource::running;
    const Case cases[] = {
        {R"({"path":"C:\\Tools\\tool.EXE"})",
         entry("tool.EXE", "tool", QStringLiteral("C:\\Tools\\tool.EXE"), running)},
        {R"({"Name":"notepad"})", entry("notepad.exe", "notepad", std::nullopt, running)},
        {R"({"Name":"notepad","Path":null})", entry("notepad.exe", "notepad", std::nullopt, running)},
        {R"({"Name":null,"name":"low","Path":null,"path":"D:/x/Low.exe"})",
         entry("Low.exe", "low", QStringLiteral("D:/x/Low.exe"), running)},
        // The capitalised key wins when present, even with an empty value.
        {R"({"Name":"Upper","name":"lower","Path":"","path":"C:\\other.exe"})",
         entry("Upper.exe", "Upper", std::nullopt, running)},
        {R"({"Name":"  Spaced  ","Path":"  C:\\A\\b.exe  "})",
         entry("b.exe", "Spaced", QStringLiteral("C:\\A\\b.exe"), running)},
        {R"({"Name":"","Path":"C:\\A\\Shout.EXE"})",
         entry("Shout.EXE", "Shout", QStringLiteral("C:\\A\\Shout.EXE"), running)},
        {R"({"Name":123})", entry("123.exe", "123", std::nullopt, running)},
        {R"({"Name":"a'b\"c$(rm)`;|&"})",
         entry("a'b\"c$(rm)`;|&.exe", "a'b\"c$(rm)`;|&", std::nullopt, running)},
        {R"({"Name":"فایرفاکس","Path":"C:\\برنامه\\firefox.exe"})",
         entry("firefox.exe", "فایرفاکس", QStringLiteral("C:\\برنامه\\firefox.exe"), running)},
        {R"({"Name":"  ","Path":"  "})", std::nullopt},
        {R"({"Other":"x"})", std::nullopt},
        {R"({"Name":"Folder","Path":"C:\\Apps\\"})", std::nullopt}, // names no file
    };
    for (const Case &c : cases) {
        const QList<WindowsAppEntry> entries =
            WindowsAppCatalog::_parseJsonList(QString::fromUtf8(c.item), running);
        if (c.expected) {
            ASSERT_EQ(entries.size(), 1) << c.item;
            EXPECT_EQ(entries[0], *c.expected) << c.item;
        } else {
            EXPECT_TRUE(entries.isEmpty()) << c.item;
        }
    }
}

TEST(WindowsAppCatalog, ParseSkipsNonObjectsRepeatsAndSystemProcessesKeepingOrder) {
    const QList<WindowsAppEntry> entries = WindowsAppCatalog::_parseJsonList(QString::fromUtf8(R"([
            1, "text", null, [],
            {"Name":"Zed","Path":"C:\\Z\\zed.exe"},
            {"Name":"SvcHost","Path":"C:\\Windows\\System32\\SvcHost.exe"},
            {"Name":"Zed again","Path":"c:\\z\\ZED.exe"},
            {"Name":"chrome"},
            {"Name":"Chrome.EXE"},
            {"Name":"Alpha","Path":"C:\\A\\alpha.exe"}
        ])"),
                                                                             WindowsAppSource::installed);
    EXPECT_EQ(
        entries,
        (QList<WindowsAppEntry>{
            entry("zed.exe", "Zed", QStringLiteral("C:\\Z\\zed.exe"), WindowsAppSource::installed),
            entry("chrome.exe", "chrome", std::nullopt, WindowsAppSource::installed),
            entry("alpha.exe", "Alpha", QStringLiteral("C:\\A\\alpha.exe"), WindowsAppSource::installed),
        }));
}

TEST(WindowsAppCatalog, ParseDropsEveryExcludedNameInAnyCaseAndKeepsOthers) {
    const char *excluded[] = {"smss.exe",
                              "csrss.exe",
                              "wininit.exe",
                              "services.exe",
                              "lsass.exe",
                              "svchost.exe",
                              "fontdrvhost.exe",
                              "dwm.exe",
                              "conhost.exe",
                              "runtimebroker.exe",
                              "searchhost.exe",
                              "startmenuexperiencehost.exe",
                              "shellexperiencehost.exe",
                              "textinputhost.exe",
                              "applicationframehost.exe",
                              "korvane.exe",
                              "zelmovpn.exe"};
    for (const char *name : excluded) {
        const QString lower = QString::fromLatin1(name);
        const QString upper = lower.toUpper();
        for (const QString &path :
             {QStringLiteral("C:\\Windows\\") + lower, QStringLiteral("D:/x/") + upper}) {
            EXPECT_TRUE(WindowsAppCatalog::_parseJsonList(listing({{QStringLiteral("n"), path}}),
                                                          WindowsAppSource::running)
                            .isEmpty())
                << path.toStdString();
        }
        // A bare name without ".exe" is excluded too, once it is normalised.
        QString bare = lower;
        bare.chop(4);
        EXPECT_TRUE(
            WindowsAppCatalog::_parseJsonList(listing({{bare, std::nullopt}}), WindowsAppSource::running)
                .isEmpty())
            << name;
    }
    for (const char *kept :
         {"explorer.exe", "svchost2.exe", "zelmovpn-helper.exe", "dwm.exe.exe", "notepad.exe"})
        EXPECT_EQ(
            WindowsAppCatalog::_parseJsonList(listing({{QStringLiteral("n"), QStringLiteral("C:\\") + kept}}),
                                              WindowsAppSource::running)
                .size(),
            1)
            << kept;
}

// ---- loading through PowerShell ----

TEST_F(WindowsAppCatalogTest, FreshLoadRunsBothScriptsInTurnWithTheBypassSwitches) {
    StandInCommands commands;
    commands.add(runningRule().output(listing({{"Code", "C:\\Code\\Code.exe"}})));
    commands.add(startMenuRule().output(listing({{"Paint", "C:\\Paint\\paint.exe"}})));

    const QList<WindowsAppEntry> entries = test::waitFor(WindowsAppCatalog::load());

    const QList<StandInCall> calls = commands.calls("powershell");
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].program, QStringLiteral("powershell"));
    EXPECT_EQ(calls[0].args, StandInCall::standardPowerShellArgs(runningScript, /*bypass=*/true));
    EXPECT_EQ(calls[1].program, QStringLiteral("powershell"));
    EXPECT_EQ(calls[1].args, StandInCall::standardPowerShellArgs(startMenuScript, /*bypass=*/true));
    EXPECT_EQ(
        entries,
        (QList<WindowsAppEntry>{
            entry("Code.exe", "Code", QStringLiteral("C:\\Code\\Code.exe"), WindowsAppSource::running),
            entry("paint.exe", "Paint", QStringLiteral("C:\\Paint\\paint.exe"), WindowsAppSource::installed),
        }));
}

TEST_F(WindowsAppCatalogTest, FreshLoadListsRunningFirstThenInstalledEachByName) {
    StandInCommands commands;
    commands.add(runningRule().output(listing({{"zeta", "C:\\z\\zeta.exe"}, {"Alpha", "C:\\a\\alpha.exe"}})));
    commands.add(startMenuRule().output(listing(
        {{"gamma", "C:\\g\\gamma.exe"}, {"Beta", "C:\\b\\beta.exe"}, {"alpha two", "C:\\a2\\alpha2.exe"}})));

    const QList<WindowsAppEntry> entries = test::waitFor(WindowsAppCatalog::load());
    EXPECT_EQ(names(entries), (QStringList{"Alpha", "zeta", "alpha two", "Beta", "gamma"}));
    EXPECT_EQ(entries[0].source, WindowsAppSource::running);
    EXPECT_EQ(entries[1].source, WindowsAppSource::running);
    EXPECT_EQ(entries[2].source, WindowsAppSource::installed);
}

TEST_F(WindowsAppCatalogTest, AProgramBothInstalledAndRunningShowsOnceAsRunning) {
    StandInCommands commands;
    commands.add(runningRule().output(
        listing({{"Code", "c:\\program files\\code\\code.exe"}, {"notepad", std::nullopt}})));
    commands.add(startMenuRule().output(listing({{"Visual Studio Code", "C:\\Program Files\\Code\\Code.exe"},
                                                 {"Notepad", "C:\\Windows\\notepad.exe"},
                                                 {"Notepad++", "C:\\Npp\\notepad++.exe"}})));

    const QList<WindowsAppEntry> entries = test::waitFor(WindowsAppCatalog::load());
    // The shortcut with the same path (in another case) gives way to the running process; a bare
    // running name does not match a shortcut that has a path.
    EXPECT_EQ(entries, (QList<WindowsAppEntry>{
                           entry("code.exe", "Code", QStringLiteral("c:\\program files\\code\\code.exe"),
                                 WindowsAppSource::running),
                           entry("notepad.exe", "notepad", std::nullopt, WindowsAppSource::running),
                           entry("notepad.exe", "Notepad", QStringLiteral("C:\\Windows\\notepad.exe"),
                                 WindowsAppSource::installed),
                           entry("notepad++.exe", "Notepad++", QStringLiteral("C:\\Npp\\notepad++.exe"),
                                 WindowsAppSource::installed),
                       }));
}

TEST_F(WindowsAppCatalogTest, AFailingScriptContributesNothingAndTheOtherStillCounts) {
    struct Case {
        const char *what;
        StandInRule running;
        StandInRule startMenu;
        QStringList expected;
    };
    const QString one = listing({{"One", "C:\\one.exe"}});
    const QString two = listing({{"Two", "C:\\two.exe"}});
    const Case cases[] = {
        {"running exits 1", runningRule().output(one).exitCode(1), startMenuRule().output(two), {"Two"}},
        {"start menu exits 2", runningRule().output(one), startMenuRule().output(two).exitCode(2), {"One"}},
        {"running malformed", runningRule().output("[{\"Name\":"), startMenuRule().output(two), {"Two"}},
        {"start menu prints an error",
         runningRule().output(one),
         startMenuRule().output("Exception calling \"CreateShortcut\"").errorOutput("boom"),
         {"One"}},
        {"both print nothing", runningRule(), startMenuRule(), {}},
        {"both fail", runningRule().exitCode(1).output(one), startMenuRule().exitCode(255).output(two), {}},
    };
    for (const Case &c : cases) {
        StandInCommands commands;
        commands.add(c.running);
        commands.add(c.startMenu);
        const QList<WindowsAppEntry> entries = test::waitFor(WindowsAppCatalog::load(/*force=*/true));
        EXPECT_EQ(names(entries), c.expected) << c.what;
        EXPECT_EQ(commands.calls("powershell").size(), 2) << c.what;
    }
}

TEST_F(WindowsAppCatalogTest, PowerShellWithoutAnAnswerGivesNoEntries) {
    StandInCommands commands; // no rule: every call exits with the stand-in's "no rule" code
    const QList<WindowsAppEntry> entries = test::waitFor(WindowsAppCatalog::load());
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_EQ(commands.calls("powershell").size(), 2);
}

TEST_F(WindowsAppCatalogTest, MissingPowerShellGivesNoEntriesWithoutFailing) {
    StandInCommands commands;
    commands.add(runningRule().output(listing({{"One", "C:\\one.exe"}})));
    ASSERT_TRUE(QFile::remove(commands.programPath("powershell")));
    ASSERT_TRUE(QFile::remove(commands.programPath("powershell.exe")));
    ASSERT_TRUE(QStandardPaths::findExecutable(QStringLiteral("powershell")).isEmpty());

    QList<WindowsAppEntry> entries{entry("x.exe", "x", std::nullopt, WindowsAppSource::manual)};
    EXPECT_NO_THROW(entries = test::waitFor(WindowsAppCatalog::load()));
    EXPECT_TRUE(entries.isEmpty());
    EXPECT_TRUE(test::waitFor(WindowsAppCatalog::_runningProcesses()).isEmpty());
    EXPECT_TRUE(test::waitFor(WindowsAppCatalog::_startMenuApps()).isEmpty());
    EXPECT_TRUE(commands.calls().isEmpty());
}

TEST_F(WindowsAppCatalogTest, EachScriptGivesEntriesOfItsOwnSource) {
    StandInCommands commands;
    commands.add(runningRule().output(R"({"Name":"Code","Path":"C:\\Code\\Code.exe"})"));
    commands.add(startMenuRule().output(R"({"Name":"Code","Path":"C:\\Code\\Code.exe"})"));
    EXPECT_EQ(test::waitFor(WindowsAppCatalog::_runningProcesses()),
              (QList<WindowsAppEntry>{entry("Code.exe", "Code", QStringLiteral("C:\\Code\\Code.exe"),
                                            WindowsAppSource::running)}));
    EXPECT_EQ(test::waitFor(WindowsAppCatalog::_startMenuApps()),
              (QList<WindowsAppEntry>{entry("Code.exe", "Code", QStringLiteral("C:\\Code\\Code.exe"),
                                            WindowsAppSource::installed)}));
}

// ---- the 45-second cache ----

TEST_F(WindowsAppCatalogTest, CacheLastsFortyFiveSecondsFromTheStartOfASlowLoad) {
    using Clock = WindowsAppCatalog::Clock;
    const Clock::time_point start = Clock::time_point{} + 1000h;
    Clock::time_point now = start;
    WindowsAppCatalog::setClockForTesting([&] { return now; });

    StandInCommands commands;
    commands.add(runningRule().delayMs(600).output(listing({{"zeta", "C:\\z\\zeta.exe"}})));
    commands.add(startMenuRule().output(listing({{"Alpha", "C:\\a\\alpha.exe"}, {"Mid", "C:\\m\\mid.exe"}})));

    // The load takes 40 seconds by the catalogue's clock: time moves on while the script runs.
    bool clockMoved = false;
    QTimer::singleShot(150, [&] {
        now = start + 40s;
        clockMoved = true;
    });
    const QList<WindowsAppEntry> fresh = test::waitFor(WindowsAppCatalog::load());
    ASSERT_TRUE(clockMoved);
    ASSERT_EQ(commands.calls("powershell").size(), 2);
    EXPECT_EQ(names(fresh), (QStringList{"zeta", "Alpha", "Mid"}));

    // Within 45 s of the start: the kept entries by name alone, the groups mixed, no PowerShell.
    now = start + 44999ms;
    const QList<WindowsAppEntry> cached = test::waitFor(WindowsAppCatalog::load());
    EXPECT_EQ(commands.calls("powershell").size(), 2);
    EXPECT_EQ(names(cached), (QStringList{"Alpha", "Mid", "zeta"}));
    EXPECT_EQ(cached[2].source, WindowsAppSource::running);

    // 45 s after the start (only 5 s after the end) the cache has run out.
    commands.clearRules();
    commands.add(runningRule().output(listing({{"New", "C:\\n\\new.exe"}})));
    now = start + 45s;
    const QList<WindowsAppEntry> reloaded = test::waitFor(WindowsAppCatalog::load());
    EXPECT_EQ(commands.calls("powershell").size(), 4);
    EXPECT_EQ(names(reloaded), (QStringList{"New"}));
}

TEST_F(WindowsAppCatalogTest, ForceReadsTheSystemAgainInsideTheCacheWindow) {
    using Clock = WindowsAppCatalog::Clock;
    Clock::time_point now = Clock::time_point{} + 1000h;
    WindowsAppCatalog::setClockForTesting([&] { return now; });

    StandInCommands commands;
    commands.add(runningRule().output(listing({{"First", "C:\\first.exe"}})).once());
    commands.add(runningRule().output(listing({{"Second", "C:\\second.exe"}})));
    commands.add(startMenuRule());

    EXPECT_EQ(names(test::waitFor(WindowsAppCatalog::load())), QStringList{"First"});
    now += 1s;
    EXPECT_EQ(names(test::waitFor(WindowsAppCatalog::load())), QStringList{"First"});
    EXPECT_EQ(commands.calls("powershell").size(), 2);
    EXPECT_EQ(names(test::waitFor(WindowsAppCatalog::load(/*force=*/true))), QStringList{"Second"});
    EXPECT_EQ(commands.calls("powershell").size(), 4);
    // The forced load started the cache's time again.
    now += 44s;
    EXPECT_EQ(names(test::waitFor(WindowsAppCatalog::load())), QStringList{"Second"});
    EXPECT_EQ(commands.calls("powershell").size(), 4);
}

TEST_F(WindowsAppCatalogTest, AnEmptyResultIsNotKeptSoTheNextLoadReadsAgain) {
    using Clock = WindowsAppCatalog::Clock;
    Clock::time_point now = Clock::time_point{} + 1000h;
    WindowsAppCatalog::setClockForTesting([&] { return now; });

    StandInCommands commands;
    commands.add(runningRule().output("null").once());
    commands.add(runningRule().output(listing({{"Late", "C:\\late.exe"}})));
    commands.add(startMenuRule());

    EXPECT_TRUE(test::waitFor(WindowsAppCatalog::load()).isEmpty());
    now += 1s;
    EXPECT_EQ(names(test::waitFor(WindowsAppCatalog::load())), QStringList{"Late"});
    EXPECT_EQ(commands.calls("powershell").size(), 4);
}
