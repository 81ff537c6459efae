// Windows backend of the env port: known folders, GetTempPathW, the ANSI code page,
// BCryptGenRandom, the token's elevation, the native system information, the registry and
// GetCommandLineW.
#include <windows.h>
// (windows.h first: the headers below need its types.)
#include <bcrypt.h>
#include <shlobj.h>

#include <cstdint>
#include <ctime>
#include <cwchar>
#include <string>

#include "platform/env.h"
#include "util/text.h"

namespace platform::env {
namespace {

std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::wstring out;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) {
        out = path;
    }
    CoTaskMemFree(path);
    while (out.size() > 3 && (out.back() == L'\\' || out.back() == L'/')) {
        out.pop_back();
    }
    return out;
}

// The C run-time stops the process on a conversion it does not know; only these are passed.
bool IsKnownTimeFormat(const wchar_t* format) {
    static constexpr std::wstring_view kConversions = L"aAbBcdHIjmMpSUwWxXyYzZ%";
    for (const wchar_t* p = format; *p != L'\0'; ++p) {
        if (*p != L'%') {
            continue;
        }
        ++p;
        if (*p == L'#') {
            ++p;
        }
        if (*p == L'\0' || kConversions.find(*p) == std::wstring_view::npos) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::wstring UserConfigDir() {
    return KnownFolder(FOLDERID_RoamingAppData);
}

std::wstring TempDir() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH) {
        return std::wstring();
    }
    std::wstring dir(buffer, n);
    if (dir.back() != L'\\') {
        dir += L'\\';
    }
    return dir;
}

bool PathExists(const std::wstring& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateFolder(const std::wstring& path) {
    return !path.empty() && CreateDirectoryW(path.c_str(), nullptr) != FALSE;
}

bool RemoveFile(const std::wstring& path) {
    return !path.empty() && DeleteFileW(path.c_str()) != FALSE;
}

// The folders below %APPDATA% and %LOCALAPPDATA% inherit the profile's access list, which
// admits the user, the administrators and the system alone.
bool KeepPrivate(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool KeepPrivateFile(const std::wstring& path) {
    if (path.empty()) {
        return false;
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return KeepPrivate(path);
}

std::string WideToCodePage(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    // With UTF-8 as the system code page every character has its equivalent (and the
    // conversion refuses the no-best-fit flag).
    if (GetACP() == CP_UTF8) {
        return WideToUtf8(text);
    }
    const int length = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) {
        return std::string();
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::wstring CodePageToWide(const std::string& bytes) {
    if (bytes.empty()) {
        return std::wstring();
    }
    if (GetACP() == CP_UTF8) {
        return Utf8ToWide(bytes);
    }
    const int length = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(), length, nullptr, 0);
    if (n <= 0) {
        return std::wstring();
    }
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, bytes.data(), length, out.data(), n);
    return out;
}

bool RandomBytes(uint8_t (&bytes)[16]) {
    return BCRYPT_SUCCESS(
        BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool IsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool ok =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size) != FALSE;
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

int OsBits() {
    SYSTEM_INFO info{};
    // A 32-bit process on a 64-bit system asks for the native architecture.
    GetNativeSystemInfo(&info);
    const WORD arch = info.wProcessorArchitecture;
    return (arch == PROCESSOR_ARCHITECTURE_AMD64 || arch == PROCESSOR_ARCHITECTURE_IA64 ||
            arch == PROCESSOR_ARCHITECTURE_ARM64)
               ? 64
               : 32;
}

std::wstring ExplorerInstallPath() {
    // The browser is a 32-bit program: its key is in the 32-bit view of the registry whatever
    // the word size of this process.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\OrloExplorer", 0, KEY_READ | KEY_WOW64_32KEY,
                      &key) != ERROR_SUCCESS) {
        return std::wstring();
    }
    // At most 129 characters and the terminator.
    wchar_t buffer[130] = {};
    DWORD type = 0;
    DWORD size = sizeof(buffer);
    const LSTATUS rc =
        RegQueryValueExW(key, L"Path", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) {
        return std::wstring();
    }
    // The stored value need not end in a terminator.
    std::size_t count = size / sizeof(wchar_t);
    std::wstring value(buffer, count);
    if (const std::size_t nul = value.find(L'\0'); nul != std::wstring::npos) {
        value.resize(nul);
    } else if (count >= 130) {
        return std::wstring();
    }
    return value;
}

std::wstring CommandLine() {
    const wchar_t* line = GetCommandLineW();
    return line != nullptr ? std::wstring(line) : std::wstring();
}

bool FormatLocalTime(const wchar_t* format, std::wstring& out) {
    out.clear();
    if (format == nullptr || !IsKnownTimeFormat(format)) {
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || localtime_s(&local, &now) != 0) {
        return false;
    }
    wchar_t buffer[256];
    const std::size_t n = std::wcsftime(buffer, 256, format, &local);
    if (n == 0 && format[0] != L'\0') {
        return false;
    }
    out.assign(buffer, n);
    return true;
}

void WriteToTerminal(const std::wstring& text, bool error) {
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE stream = GetStdHandle(which);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
        // Started from a console without redirection: the program of the windows subsystem
        // was given no streams; the starter's console takes the text.
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) {
            return;  // (access denied: attached already)
        }
        stream = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        if (stream == INVALID_HANDLE_VALUE) {
            return;
        }
        SetStdHandle(which, stream);
    }
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(stream, &mode)) {
        WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const std::string bytes = WideToUtf8(text);
    WriteFile(stream, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace platform::env
