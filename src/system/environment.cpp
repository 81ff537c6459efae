/*
 * Thin helpers over platform::env for identifiers, folders, text conversion and facts about the
 * system. Most calls pass straight through; the logic added here is the identifier layout, the
 * walk that creates nested folders, and the caching of the temporary folder. Failure comes back as
 * false or an empty string. The cached folder is the only state kept between calls.
 */
#include "system/environment.h"

#include <cstdio>
#include <cwchar>
#include <mutex>

#include "platform/env.h"

std::wstring NewGuidString() {
    uint8_t b[16];
    if (!platform::env::RandomBytes(b)) {
        return std::wstring();
    }
    // A random (version 4, variant 1) identifier, laid out like Data1-Data2-Data3-Data4.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    // Keeps the low six bits and forces the top two to 10, so 0xFF becomes 0xBF and the fourth
    // group starts with 8, 9, A or B.
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    wchar_t text[128];
    std::swprintf(text, 128,
                  L"%.2X%.2X%.2X%.2X-%.2X%.2X-%.2X%.2X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

// Creates missing parents from the root down. For "/a/b" on Linux it checks "/", then "/a/", and
// the last return handles "/a/b" itself. A failure midway leaves the folders already made.
bool MakeDirectories(const wchar_t* path) {
    if (path == nullptr) {
        return false;
    }
    // Windows accepts both separators, often mixed in one path.
#ifdef _WIN32
    constexpr const wchar_t* kSeparators = L"/\\";
#else
    constexpr const wchar_t* kSeparators = L"/";
#endif
    const std::wstring full = path;
    const std::size_t first = full.find_first_of(kSeparators);
    if (first != std::wstring::npos) {
        for (std::size_t sep = first; sep != std::wstring::npos;
             sep = full.find_first_of(kSeparators, sep + 1)) {
            const std::wstring prefix = full.substr(0, sep + 1);
            if (!platform::env::PathExists(prefix) && !platform::env::CreateFolder(prefix)) {
                return false;
            }
        }
    } else if (!platform::env::PathExists(full) && !platform::env::CreateFolder(full)) {
        return false;
    }
    return platform::env::PathExists(full) || platform::env::CreateFolder(full);
}

std::wstring GetTempDir() {
    static std::once_flag once;
    static std::wstring dir;
    // The lookup runs once even when threads race here; later changes to the temporary folder go
    // unnoticed.
    std::call_once(once, [] { dir = platform::env::TempDir(); });
    return dir;
}

bool ToNarrow(const wchar_t* text, std::string& out) {
    // Null leaves out untouched, so callers must check the result before reading it.
    if (text == nullptr) {
        return false;
    }
    out = platform::env::WideToCodePage(text);
    return true;
}

bool ToWide(const char* text, std::wstring& out) {
    if (text == nullptr) {
        return false;
    }
    out = platform::env::CodePageToWide(text);
    return true;
}

std::string ToNarrow(const std::wstring& text) {
    return platform::env::WideToCodePage(text);
}

std::wstring ToWide(const std::string& text) {
    return platform::env::CodePageToWide(text);
}

int IsProcessElevated() {
    return platform::env::IsElevated() ? 1 : 0;
}

int GetOsBits() {
    return platform::env::OsBits();
}

std::wstring LookupExplorerPath(const std::wstring& fileName) {
    const std::wstring folder = platform::env::ExplorerInstallPath();
    if (folder.empty()) {
        return std::wstring();
    }
    // No separator is inserted between the two parts.
    return folder + fileName;
}

std::wstring GetWholeCommandLine() {
    return platform::env::CommandLine();
}

std::wstring FormatLocalTime(const wchar_t* format) {
    std::wstring out;
    if (!platform::env::FormatLocalTime(format, out)) {
        // Drops anything written before the failure.
        out.clear();
    }
    return out;
}

bool PathFileExists(const std::wstring& path) {
    return platform::env::PathExists(path);
}

bool DeleteFileAt(const std::wstring& path) {
    return platform::env::RemoveFile(path);
}
