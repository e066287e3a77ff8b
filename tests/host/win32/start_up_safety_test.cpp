// What the host settles before it loads anything: where a library named without a folder may come
// from, and what a production build leaves of the development seams that the environment could
// set (it runs elevated; any program of the user's can set the user's variables).
#include "host_run.h"
#include "qt_plugin_variables.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path testBinaryFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

std::string currentPath() {
    char path[32768] = {};
    const DWORD length = GetEnvironmentVariableA("PATH", path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path) : std::string();
}

TEST(LibrarySearch, ALibraryNamedWithoutAFolderComesFromTheProgramsFolderOrTheSystemFolderOnly) {
    HostInstall::Layout layout;
    layout.separateStartFolder = true;
    HostInstall install(layout);
    const fs::path library = testBinaryFolder() / "library_without_entry.dll";
    fs::create_directories(install.file("on-path"));
    fs::copy_file(library, install.file("zelmo_beside_program.dll"));
    fs::copy_file(library, install.startFolder() / "zelmo_in_start_folder.dll");
    fs::copy_file(library, install.file("on-path") / "zelmo_on_path.dll");
    install.setEnvironment("PATH", install.file("on-path").string() + ";" + currentPath());
    install.setEnvironment(
        "ZELMO_TEST_APP_LOAD_LIBRARIES",
        "zelmo_beside_program.dll,zelmo_in_start_folder.dll,zelmo_on_path.dll,version.dll");

    PROCESS_INFORMATION host = install.start();
    const json report = install.waitForReport();
    const json loads = report.value("libraryLoads", json::object());
    EXPECT_FALSE(loads.value("zelmo_beside_program.dll", json()).is_null()) << loads.dump();
    EXPECT_FALSE(loads.value("version.dll", json()).is_null()) << loads.dump();
    EXPECT_TRUE(loads.value("zelmo_in_start_folder.dll", json()).is_null())
        << "a library in the start folder was loaded: " << loads.dump();
    EXPECT_TRUE(loads.value("zelmo_on_path.dll", json()).is_null())
        << "a library on PATH was loaded: " << loads.dump();
    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);
}

struct SeamCase {
    const char *name;
    bool production;
};

class DevelopmentSeams : public ::testing::TestWithParam<SeamCase> {};

// The development build keeps what a developer sets; the production build neither runs a
// stand-in PowerShell named by ZELMO_SYSTEM_PROGRAMS_DIR nor hands Qt the plugin folders of the
// environment.
TEST_P(DevelopmentSeams, AreHonouredOnlyByADevelopmentBuild) {
    HostInstall::Layout layout;
    layout.productionHost = GetParam().production;
    HostInstall install(layout);
    install.setEnvironment("QT_PLUGIN_PATH", install.file("plugins").string());
    install.setEnvironment("QT_QPA_PLATFORM_PLUGIN_PATH", install.file("platforms").string());
    install.setEnvironment("ZELMO_TEST_APP_VARIABLES",
                           "QT_PLUGIN_PATH,QT_QPA_PLATFORM_PLUGIN_PATH,ZELMO_SYSTEM_PROGRAMS_DIR");

    PROCESS_INFORMATION host = install.start();
    const json report = install.waitForReport();
    EXPECT_EQ(quitThroughTray(host), 0u);
    closeProcess(host);

    const json variables = report.value("variables", json::object());
    // The environment did reach the program: the stand-in folder's variable is there in both.
    ASSERT_TRUE(variables.contains("ZELMO_SYSTEM_PROGRAMS_DIR")) << report.dump();
    EXPECT_FALSE(variables["ZELMO_SYSTEM_PROGRAMS_DIR"]["system"].is_null());
    for (const char *name : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"}) {
        for (const char *copy : {"runtime", "system"}) {
            EXPECT_EQ(variables[name][copy].is_null(), GetParam().production)
                << name << " as the " << copy << " holds it: " << variables[name][copy].dump();
        }
    }
    // The clean-up runs at start and at the end: with the stand-in in development only.
    EXPECT_EQ(install.standInCalls().empty(), GetParam().production) << install.standInCalls().size();
}

INSTANTIATE_TEST_SUITE_P(Builds, DevelopmentSeams,
                         ::testing::Values(SeamCase{"Development", false}, SeamCase{"Production", true}),
                         [](const ::testing::TestParamInfo<SeamCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(QtPluginVariables, AreGoneFromTheSystemsAndTheRuntimesEnvironment) {
    SetEnvironmentVariableW(L"QT_PLUGIN_PATH", L"C:\\plugins");
    _wputenv(L"QT_QPA_PLATFORM_PLUGIN_PATH=C:\\platforms");
    _wputenv(L"QT_PLUGIN_PATH=C:\\plugins");
    ASSERT_NE(std::getenv("QT_PLUGIN_PATH"), nullptr);

    DropQtPluginVariables();

    for (const wchar_t *name : {L"QT_PLUGIN_PATH", L"QT_QPA_PLATFORM_PLUGIN_PATH"}) {
        wchar_t value[64] = {};
        EXPECT_EQ(GetEnvironmentVariableW(name, value, 64), 0u);
        EXPECT_EQ(_wgetenv(name), nullptr);
    }
    EXPECT_EQ(std::getenv("QT_PLUGIN_PATH"), nullptr);
    EXPECT_EQ(std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"), nullptr);
}

} // namespace
