// The control's document mode: the per-user browser-emulation value that the web backend
// writes for the program before its first control, read back from the registry.
#include "platform/win32/web_document_mode.h"

#include <gtest/gtest.h>

#include "platform/win32/system.h"

namespace {

namespace w = platform::win32::web;

// The name is whatever follows the last separator, with either slash accepted and the letter case
// kept. A path that ends in a separator, or an empty one, gives an empty name, which
// WriteEmulationValue refuses in the last test.
TEST(DocumentMode, TheValueIsNamedByTheProgramsFileName) {
    const struct {
        const wchar_t* path;
        const wchar_t* name;
    } cases[] = {
        {L"C:\\Program Files\\Brisel\\brisel.exe", L"brisel.exe"},
        {L"C:/Games/Orlo游戏/Brisel.EXE", L"Brisel.EXE"},
        {L"\\\\server\\share\\brisel.exe", L"brisel.exe"},
        {L"brisel.exe", L"brisel.exe"},
        {L"C:\\folder\\", L""},
        {L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(w::EmulationValueName(c.path), c.name) << c.path;
    }
}

// The value as the registry holds it; 0 with type 0 when it is missing.
struct Stored {
    DWORD type = 0;
    DWORD value = 0;
};

// RRF_RT_ANY lets a value of the wrong type be seen as such instead of failing the read. The
// buffer holds one DWORD, so longer data makes the call fail and reads as missing.
Stored ReadValue(const std::wstring& name) {
    Stored stored;
    DWORD size = sizeof(stored.value);
    if (::RegGetValueW(HKEY_CURRENT_USER, w::kEmulationKey, name.c_str(), RRF_RT_ANY, &stored.type,
                       &stored.value, &size) != ERROR_SUCCESS) {
        // A fresh Stored, since the failed call may already have filled in the type.
        return {};
    }
    return stored;
}

void DeleteValue(const std::wstring& name) {
    ::RegDeleteKeyValueW(HKEY_CURRENT_USER, w::kEmulationKey, name.c_str());
}

TEST(DocumentMode, TheRunningProgramGetsIe11StandardsModeBeforeItsFirstControl) {
    ASSERT_TRUE(w::EnsureIe11DocumentMode());
    ASSERT_TRUE(w::EnsureIe11DocumentMode());  // once per process, the same answer
    wchar_t path[MAX_PATH] = {};
    // A null module means the running executable, here the test program, so the value looked up is
    // the one written for this very process.
    ASSERT_GT(::GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
    const Stored stored = ReadValue(w::EmulationValueName(path));
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(stored.value, 11001u);
}

TEST(DocumentMode, AnOlderModeOrAValueOfAnotherTypeIsReplaced) {
    // A name of its own keeps this test off the value that belongs to the running program.
    const std::wstring name = L"brisel-document-mode-test.exe";
    const DWORD ie7 = 7000;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, w::kEmulationKey, name.c_str(), REG_DWORD, &ie7,
                      sizeof(ie7));
    EXPECT_TRUE(w::WriteEmulationValue(name));
    EXPECT_EQ(ReadValue(name).value, 11001u);
    const wchar_t text[] = L"11001";
    ::RegSetKeyValueW(HKEY_CURRENT_USER, w::kEmulationKey, name.c_str(), REG_SZ, text,
                      sizeof(text));
    EXPECT_TRUE(w::WriteEmulationValue(name));
    EXPECT_EQ(ReadValue(name).type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(ReadValue(name).value, 11001u);
    DeleteValue(name);
    EXPECT_FALSE(w::WriteEmulationValue(L""));
    // The explicit length carries the null character into the name; built from the pointer alone
    // the string would stop at "a" and be a valid name.
    EXPECT_FALSE(w::WriteEmulationValue(std::wstring(L"a\0b", 3)));
}

}  // namespace
