// What Explorer and the upgrade read from a program: the version resource's FileVersion read
// from the file's bytes (the upgrade's signed version) against damaged images, and the client's
// own version resource, manifest and stripped symbols as the system reads them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "app/version.h"
#include "platform/win32/pe_version.h"
#include "test_files.h"
#include "util/text.h"

namespace {

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// Paths go to the whole-file helpers as UTF-8.
std::string ReadBytes(const std::wstring& path) {
    return test_files::ReadBytes(WideToUtf8(path));
}

std::optional<std::string> VersionOf(const std::string& bytes) {
    return platform::win32::ReadFileVersion(
        bytes.size(), [&](uint64_t offset, void* data, size_t size) {
            if (offset > bytes.size() || size > bytes.size() - offset) {
                return false;
            }
            std::memcpy(data, bytes.data() + offset, size);
            return true;
        });
}

const std::wstring kClient = BRISEL_CLIENT_PROGRAM;

TEST(ProgramIdentity, TheFileVersionIsReadFromTheProgramsBytes) {
    const struct {
        std::wstring program;
        std::optional<std::string> version;
    } cases[] = {
        {OwnFolder() + L"record_arguments_3010.exe", "3.0.1.0"},
        {OwnFolder() + L"record_arguments_3020.exe", "3.0.2.0"},
        {OwnFolder() + L"authenticode\\signed-3.0.1.0.exe", "3.0.1.0"},
        {OwnFolder() + L"record_arguments.exe", std::nullopt},  // no version resource
        {kClient, BRISEL_VERSION_TEXT},
#ifdef BRISEL_DEMO_INSTALLER
        {BRISEL_DEMO_INSTALLER, BRISEL_DEMO_INSTALLER_VERSION},  // stripped, then signed
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.program));
        const std::string bytes = ReadBytes(c.program);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(VersionOf(bytes), c.version);
    }
    EXPECT_EQ(VersionOf(""), std::nullopt);
    EXPECT_EQ(VersionOf("MZ"), std::nullopt);
    EXPECT_EQ(VersionOf(std::string(4096, '\0')), std::nullopt);
}

// Every cut of the file and every changed byte of its headers and resource tree gives the true
// version or none, never another one; a changed byte of the version block itself may change the
// text (the signature covers it), but no damage makes the reader read outside the file.
TEST(ProgramIdentity, ADamagedImageGivesItsVersionOrNone) {
    const std::string good = ReadBytes(OwnFolder() + L"record_arguments_3010.exe");
    ASSERT_FALSE(good.empty());
    for (std::size_t cut = 0; cut < good.size(); cut += 509) {
        const std::optional<std::string> v = VersionOf(good.substr(0, cut));
        EXPECT_TRUE(!v || *v == "3.0.1.0") << "cut at " << cut;
    }
    // The block starts with its length, 6 bytes before its key.
    const std::size_t key = good.find(std::string("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0", 20));
    ASSERT_NE(key, std::string::npos);
    ASSERT_GE(key, 6u);
    const std::size_t block = key - 6;
    const std::size_t blockEnd = block + (static_cast<unsigned char>(good[block]) |
                                          (static_cast<unsigned char>(good[block + 1]) << 8));
    const std::size_t tree = block > 2048 ? block - 2048 : 0;
    for (std::size_t at = 0; at < blockEnd && at < good.size(); ++at) {
        if (at == 1024 && tree > at) {
            at = tree;  // from the headers to the resource tree
        }
        for (const unsigned char value : {0x00, 0xff, 0x7f}) {
            std::string bytes = good;
            bytes[at] = static_cast<char>(value);
            const std::optional<std::string> v = VersionOf(bytes);
            if (at < block && bytes[at] != good[at]) {
                EXPECT_TRUE(!v || *v == "3.0.1.0") << "byte " << at << " set to " << int(value);
            }
        }
    }
}

std::wstring VersionString(const std::string& info, const wchar_t* key) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\080404b0\\") + key;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) {
        return {};
    }
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(ProgramIdentity, TheClientDescribesItselfToExplorer) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(kClient.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string info(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(kClient.c_str(), 0, size, info.data()));
    const std::wstring version =
        std::wstring(BRISEL_VERSION_TEXT, BRISEL_VERSION_TEXT + sizeof(BRISEL_VERSION_TEXT) - 1);
    EXPECT_EQ(VersionString(info, L"FileVersion"), version);
    EXPECT_EQ(VersionString(info, L"ProductVersion"), version);
    EXPECT_EQ(VersionString(info, L"ProductName"), L"Brisel");
    EXPECT_EQ(VersionString(info, L"CompanyName"), L"Orlo");
    EXPECT_EQ(VersionString(info, L"FileDescription"), L"Umbrath desktop client");
    EXPECT_EQ(VersionString(info, L"LegalCopyright"), L"Copyright \u00a9 Orlo");
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"brisel.exe");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    // 3.0.0.0 as the two 32-bit halves, as CLIENT_VERSION 3000 is its digits.
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS) * 1000 + LOWORD(fixed->dwFileVersionMS) * 100 +
                  HIWORD(fixed->dwFileVersionLS) * 10 + LOWORD(fixed->dwFileVersionLS),
              static_cast<DWORD>(CLIENT_VERSION));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
}

TEST(ProgramIdentity, TheClientCarriesItsManifestAndNoSymbols) {
    const HMODULE client = LoadLibraryExW(
        kClient.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(client, nullptr);
    const HRSRC found = FindResourceW(client, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    const char* text = static_cast<const char*>(LockResource(LoadResource(client, found)));
    ASSERT_NE(text, nullptr);
    const std::string manifest(text, SizeofResource(client, found));
    for (const char* part :
         {"level=\"asInvoker\"", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    FreeLibrary(client);
    // The release program's COFF symbol table is gone (the linker's -s).
    const std::string bytes = ReadBytes(kClient);
    ASSERT_GT(bytes.size(), 0x40u);
    uint32_t pe = 0;
    std::memcpy(&pe, bytes.data() + 0x3c, 4);
    ASSERT_LT(pe + 24u, bytes.size());
    uint32_t symbols = 0;
    uint32_t count = 0;
    std::memcpy(&symbols, bytes.data() + pe + 12, 4);
    std::memcpy(&count, bytes.data() + pe + 16, 4);
    EXPECT_EQ(symbols, 0u);
    EXPECT_EQ(count, 0u);
}

}  // namespace
