// The downloaded installer's hold: while it lasts nobody can write, delete, rename or replace
// the file, and it can still be read and started from its resolved path. (Windows also refuses
// to rename a folder with an open file below it; Wine does not, so that is not shown here.)
#include "core/system/windows_file_hold.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The folder name is fixed, so what an earlier run left behind is wiped before the folder is made
// again.
std::filesystem::path testFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::filesystem::path folder = std::filesystem::path(temp) / L"zelmo-file-hold";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path programFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

void writeFile(const std::filesystem::path &path, const std::string &content) {
    // The stream is a temporary and closes at the end of the statement, so no open write handle is
    // left to clash with a hold taken next.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string readFile(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Compares without regard to case, as Windows does for file names, because the resolved path may
// be spelled differently from the one asked for.
bool sameFile(const std::wstring &a, const std::wstring &b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(WindowsFileHold, NothingChangesTheHeldFileUntilTheHoldEnds) {
    const std::filesystem::path folder = testFolder();
    const std::filesystem::path held = folder / L"ZelmoVPN-update.exe";
    const std::filesystem::path other = folder / L"other.exe";
    writeFile(held, "checked");
    writeFile(other, "swapped");
    {
        const WindowsFileHold hold(held.wstring());
        ASSERT_TRUE(hold.held());
        EXPECT_TRUE(sameFile(hold.finalPath(), held.wstring()))
            << std::filesystem::path(hold.finalPath()).string();

        // This open shares reading, writing and deleting, so a refusal has to come from what the
        // hold itself denies to others.
        HANDLE writer =
            CreateFileW(held.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing";
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        // A failed replacement leaves other.exe where it is, and the same call is repeated with
        // success once the hold has ended.
        EXPECT_FALSE(MoveFileExW(other.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING)) << "replaced";
        EXPECT_FALSE(DeleteFileW(held.c_str())) << "deleted";
        EXPECT_FALSE(MoveFileW(held.c_str(), (folder / L"moved.exe").c_str())) << "renamed";
        EXPECT_EQ(readFile(held), "checked") << "others may still read it";
    }
    EXPECT_TRUE(MoveFileExW(other.c_str(), held.c_str(), MOVEFILE_REPLACE_EXISTING)) << "free again";
    EXPECT_EQ(readFile(held), "swapped");
    std::filesystem::remove_all(folder);
}

TEST(WindowsFileHold, AHeldProgramStartsFromItsResolvedPath) {
    const std::filesystem::path folder = testFolder();
    const std::filesystem::path program = folder / L"ZelmoVPN-update.exe";
    std::filesystem::copy_file(programFolder() / L"parent_recorder.exe", program);
    const std::filesystem::path marker = folder / L"started";
    {
        const WindowsFileHold hold(program.wstring());
        ASSERT_TRUE(hold.held());
        // CreateProcessW may write into the command line, so it gets a mutable string. Both paths
        // are quoted in case they contain spaces; the second is the file the program writes its
        // record to.
        std::wstring commandLine = L"\"" + hold.finalPath() + L"\" \"" + marker.wstring() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(CreateProcessW(hold.finalPath().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &process))
            << GetLastError();
        // Waits inside the scope of the hold, so the program is held for its whole run and not
        // just at the start.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
        // Preset to a failure, so a GetExitCodeProcess that does not fill it in cannot pass for
        // success.
        DWORD exitCode = 1;
        GetExitCodeProcess(process.hProcess, &exitCode);
        EXPECT_EQ(exitCode, 0u);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The line break is part of the search, so that process 12 is not found in "parent=123". The
    // match shows that this process started the program directly.
    EXPECT_NE(readFile(marker).find("parent=" + std::to_string(GetCurrentProcessId()) + "\n"),
              std::string::npos);
    std::filesystem::remove_all(folder);
}

TEST(WindowsFileHold, AMissingFileOrAFolderIsNotHeld) {
    const std::filesystem::path folder = testFolder();
    EXPECT_FALSE(WindowsFileHold((folder / L"missing.exe").wstring()).held());
    EXPECT_FALSE(WindowsFileHold(folder.wstring()).held());
    const std::filesystem::path open = folder / L"open.exe";
    writeFile(open, "downloading");
    // The writer lets others read and write, yet its own write access is enough for the hold to be
    // refused.
    HANDLE writer = CreateFileW(open.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WindowsFileHold(open.wstring()).held()) << "someone else can still write it";
    CloseHandle(writer);
    // The hold is a temporary that ends with this statement, so the folder can be removed next.
    EXPECT_TRUE(WindowsFileHold(open.wstring()).held());
    std::filesystem::remove_all(folder);
}

} // namespace
