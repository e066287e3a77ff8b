// The resources of ZelmoVPN.exe: manifest, icon group and version block.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::filesystem::path executable() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path() / "ZelmoVPN.exe";
}

class ExecutableResources : public ::testing::Test {
protected:
    void SetUp() override {
        // Loading as data runs no entry point and resolves no imports; the handle serves only to
        // look up resources.
        _module = LoadLibraryExW(executable().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(_module, nullptr);
    }
    void TearDown() override { FreeLibrary(_module); }

    // Takes the length from SizeofResource, because resource data has no terminator and the icon
    // group contains zero bytes. A missing resource gives an empty string, which the callers rule
    // out before they read.
    std::string resource(LPCWSTR name, LPCWSTR type) const {
        HRSRC found = FindResourceW(_module, name, type);
        if (found == nullptr)
            return {};
        const auto *data = static_cast<const char *>(LockResource(LoadResource(_module, found)));
        return std::string(data, SizeofResource(_module, found));
    }

    HMODULE _module = nullptr;
};

TEST_F(ExecutableResources, ManifestAsksForAdministratorPerMonitorDpiAndWindows10) {
    const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_FALSE(manifest.empty());
    EXPECT_NE(manifest.find("level=\"requireAdministrator\" uiAccess=\"false\""), std::string::npos);
    EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
}

#pragma pack(push, 2)
// One entry of the icon group as stored: 4 single bytes, 2 words, a double word and a word, 14
// bytes in all. Without the 2-byte packing the compiler would pad it to 16, and both the size
// check and the entry offsets below would be wrong.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD size;
    WORD id;
};
#pragma pack(pop)

TEST_F(ExecutableResources, IconGroup101HoldsNine32BitSizes) {
    const std::string group = resource(MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
    ASSERT_GE(group.size(), 6u);
    // The header is three words and the count is the third, hence offset 4 and entries from offset
    // 6.
    const WORD count = *reinterpret_cast<const WORD *>(group.data() + 4);
    // Nine entries make 6 + 9 * 14 = 132 bytes. Being fatal, this check keeps the loop inside the
    // string.
    ASSERT_EQ(group.size(), 6u + count * sizeof(GroupIconEntry));
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        const auto *entry =
            reinterpret_cast<const GroupIconEntry *>(group.data() + 6 + i * sizeof(GroupIconEntry));
        EXPECT_EQ(entry->bitCount, 32);
        EXPECT_EQ(entry->width, entry->height);
        // A byte cannot hold 256, so the format stores that size as 0.
        sizes.push_back(entry->width == 0 ? 256 : entry->width);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

TEST_F(ExecutableResources, VersionBlockNamesTheProductAndItsVersion) {
    const std::wstring path = executable().wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The pointer returned leads into block, which has to outlive it; the same goes for the texts
    // below.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(3, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 1));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(3, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 1));

    const std::pair<const wchar_t *, const wchar_t *> texts[] = {
        {L"CompanyName", L"Zelmo VPN"},         {L"FileDescription", L"Zelmo VPN"},
        {L"ProductName", L"Zelmo VPN"},         {L"InternalName", L"ZelmoVPN"},
        {L"OriginalFilename", L"ZelmoVPN.exe"}, {L"FileVersion", L"1.3.1+1"},
        {L"ProductVersion", L"1.3.1+1"},
    };
    for (const auto &[name, expected] : texts) {
        wchar_t *value = nullptr;
        // The texts are filed under language 0409 (US English) and code page 04b0 (Unicode);
        // another translation block would not be found.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void **>(&value), &length))
            << name;
        EXPECT_EQ(std::wstring(value), expected);
    }
}

} // namespace
