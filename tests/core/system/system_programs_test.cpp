#include "core/system/system_programs.h"

#include "core/system/autostart_service.h"
#include "core/system/powershell.h"

#include "support/stand_in_commands.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for the life of the object; the earlier value comes back after.
class ScopedVariable {
public:
    ScopedVariable(const char *name, const QByteArray &value) : _name(name) {
        if (qEnvironmentVariableIsSet(name))
            _earlier = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedVariable() {
        if (_earlier)
            qputenv(_name, *_earlier);
        else
            qunsetenv(_name);
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *_name;
    std::optional<QByteArray> _earlier;
};

struct WindowsPathCase {
    const char *name;
    const char *systemFolder;
    const char *windowsFolder;
    const char *expected;
};

class SystemProgramsWindowsPath : public ::testing::TestWithParam<WindowsPathCase> {};

TEST_P(SystemProgramsWindowsPath, IsTheFileWhereWindowsKeepsIt) {
    const WindowsPathCase &c = GetParam();
    EXPECT_EQ(SystemPrograms::windowsPath(QString::fromLatin1(c.name), QString::fromLatin1(c.systemFolder),
                                          QString::fromLatin1(c.windowsFolder)),
              QString::fromLatin1(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SystemProgramsWindowsPath,
    ::testing::Values(
        WindowsPathCase{"powershell", R"(C:\Windows\System32)", R"(C:\Windows)",
                        R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)"},
        WindowsPathCase{"powershell.exe", R"(C:\Windows\System32)", R"(C:\Windows)",
                        R"(C:\Windows\System32\WindowsPowerShell\v1.0\powershell.exe)"},
        // The name keeps its case; only the program it names is compared without it.
        WindowsPathCase{"PowerShell.EXE", R"(D:\WINNT\system32)", R"(D:\WINNT)",
                        R"(D:\WINNT\system32\WindowsPowerShell\v1.0\PowerShell.EXE)"},
        WindowsPathCase{"schtasks", R"(C:\Windows\System32)", R"(C:\Windows)",
                        R"(C:\Windows\System32\schtasks.exe)"},
        WindowsPathCase{"reg.exe", R"(D:\WINNT\system32)", R"(D:\WINNT)", R"(D:\WINNT\system32\reg.exe)"},
        WindowsPathCase{"taskkill", R"(C:\Windows\System32)", R"(C:\Windows)",
                        R"(C:\Windows\System32\taskkill.exe)"},
        WindowsPathCase{"cmd", R"(C:\Windows\System32)", R"(C:\Windows)", R"(C:\Windows\System32\cmd.exe)"},
        // Explorer is in the Windows folder, not in the system folder.
        WindowsPathCase{"explorer", R"(C:\Windows\System32)", R"(C:\Windows)", R"(C:\Windows\explorer.exe)"},
        WindowsPathCase{"explorer.exe", R"(D:\WINNT\system32)", R"(D:\WINNT)", R"(D:\WINNT\explorer.exe)"}),
    [](const ::testing::TestParamInfo<WindowsPathCase> &info) {
        std::string name = std::to_string(info.index) + "_" + info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

TEST(SystemPrograms, OnLinuxANameIsLookedUpOnPathAsGiven) {
    qunsetenv("ZELMO_SYSTEM_PROGRAMS_DIR");
    for (const char *name : {"powershell", "powershell.exe", "schtasks", "reg.exe", "explorer", "xdg-open"})
        EXPECT_EQ(SystemPrograms::path(QString::fromLatin1(name)), QString::fromLatin1(name));
    const ScopedVariable empty("ZELMO_SYSTEM_PROGRAMS_DIR", "");
    EXPECT_EQ(SystemPrograms::path(QStringLiteral("reg.exe")), QStringLiteral("reg.exe"));
}

TEST(SystemPrograms, ADevelopmentBuildTakesThemFromTheStandInFolder) {
    const ScopedVariable folder("ZELMO_SYSTEM_PROGRAMS_DIR", "/tmp/zelmo-stand-ins");
    EXPECT_EQ(SystemPrograms::path(QStringLiteral("reg.exe")),
              QStringLiteral("/tmp/zelmo-stand-ins/reg.exe"));
    EXPECT_EQ(SystemPrograms::path(QStringLiteral("schtasks")),
              QStringLiteral("/tmp/zelmo-stand-ins/schtasks"));
    EXPECT_EQ(PowerShell::program(), QStringLiteral("/tmp/zelmo-stand-ins/powershell"));
}

// The stand-ins reach the app through the variable alone, without being on PATH: how the Wine
// demo gives them to the Windows program, which never looks a system program up by name.
TEST(SystemPrograms, AProgramStartsFromTheStandInFolderOffThePath) {
    StandInCommands commands;
    commands.add(StandInRule::forProgram("schtasks").exitCode(0));
    const ScopedVariable path("PATH", "/usr/bin:/bin");
    {
        const ScopedVariable folder("ZELMO_SYSTEM_PROGRAMS_DIR", QFile::encodeName(commands.folder()));
        EXPECT_TRUE(test::waitFor(AutostartService::isEnabled()));
    }
    ASSERT_EQ(commands.calls(QStringLiteral("schtasks")).size(), 1);
    EXPECT_EQ(commands.calls().at(0).program, QStringLiteral("schtasks"));

    // Without it the stand-in is not found: the call fails to start and the answer is no.
    commands.clearCalls();
    EXPECT_FALSE(test::waitFor(AutostartService::isEnabled()));
    EXPECT_TRUE(commands.calls().isEmpty());
}

} // namespace
