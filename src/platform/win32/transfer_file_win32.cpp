// Output files of transfers on Windows. A new name is created with CREATE_NEW; an existing one
// is opened on the name itself (FILE_FLAG_OPEN_REPARSE_POINT: a link is opened, never followed)
// and judged through that handle before it is emptied, so the name cannot be swapped between
// the check and the write. Removal goes through a handle as well: the file is marked for
// deletion only after the same check.
#include <windows.h>

#include <aclapi.h>

#include <cwctype>
#include <memory>
#include <vector>

#include "platform/transfer_file.h"
#include "platform/win32/transfer_file_rules.h"

namespace platform::transfer_file {
namespace {

// A pipe server that the name leads to may identify the caller but never act as it.
constexpr DWORD kNoImpersonation = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_DELETE;

bool TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::vector<uint8_t>& buffer, PSID& sid) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    if (size == 0) {
        return false;
    }
    buffer.resize(size);
    if (!::GetTokenInformation(token, kind, buffer.data(), size, &size)) {
        return false;
    }
    sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                            : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
    return sid != nullptr;
}

// The caller's own: owned by its user, or by the owner it gives new files (an elevated
// administrator's files belong to the Administrators group).
bool IsOwnedByCaller(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool own = false;
    HANDLE token = nullptr;
    if (owner && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        std::vector<uint8_t> userBuffer, ownerBuffer;
        PSID user = nullptr;
        PSID defaultOwner = nullptr;
        own = (TokenSid(token, TokenUser, userBuffer, user) && ::EqualSid(user, owner)) ||
              (TokenSid(token, TokenOwner, ownerBuffer, defaultOwner) &&
               ::EqualSid(defaultOwner, owner));
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return own;
}

EntryFacts Facts(HANDLE file) {
    EntryFacts facts;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) {
        return facts;
    }
    facts.disk = true;
    facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.links = info.nNumberOfLinks;
    facts.own = IsOwnedByCaller(file);
    return facts;
}

class Output final : public IOutput {
public:
    explicit Output(HANDLE file) : m_hFile(file) {}
    ~Output() override {
        if (m_hFile != INVALID_HANDLE_VALUE) {
            ::CloseHandle(m_hFile);
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool Write(const uint8_t* data, std::size_t size) override {
        while (size > 0) {
            const DWORD step =
                size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
            DWORD written = 0;
            if (m_hFile == INVALID_HANDLE_VALUE ||
                !::WriteFile(m_hFile, data, step, &written, nullptr) || written == 0) {
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }

    bool Close() override {
        const HANDLE file = m_hFile;
        m_hFile = INVALID_HANDLE_VALUE;
        return file != INVALID_HANDLE_VALUE && ::CloseHandle(file);
    }

private:
    HANDLE m_hFile;
};

HANDLE Open(const std::wstring& path, DWORD disposition) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE | READ_CONTROL, kShare, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | kNoImpersonation,
                         nullptr);
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

}  // namespace

bool IsDeviceName(const std::wstring& path) {
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
        (path[2] == L'.' || path[2] == L'?') && IsSeparator(path[3])) {
        if (path[2] == L'.') {
            return true;
        }
        // \\?\C:\... and \\?\UNC\server\share\... are plain long names.
        const std::wstring rest = path.substr(4);
        const bool drive =
            rest.size() >= 3 && std::iswalpha(rest[0]) && rest[1] == L':' && IsSeparator(rest[2]);
        const bool share = rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') &&
                           (rest[1] == L'N' || rest[1] == L'n') &&
                           (rest[2] == L'C' || rest[2] == L'c') && IsSeparator(rest[3]);
        return !drive && !share;
    }
    // The last part of the name, up to its first dot and without trailing spaces.
    size_t start = path.find_last_of(L"\\/:");
    start = start == std::wstring::npos ? 0 : start + 1;
    std::wstring base = path.substr(start, path.find(L'.', start) - start);
    while (!base.empty() && base.back() == L' ') {
        base.pop_back();
    }
    for (wchar_t& c : base) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$") {
        return true;
    }
    return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) &&
           base[3] >= L'0' && base[3] <= L'9';
}

std::unique_ptr<IOutput> Create(const std::wstring& path) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos || IsDeviceName(path)) {
        return nullptr;
    }
    // The name may come and go between the two opens; a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        HANDLE file = Open(path, CREATE_NEW);
        if (file != INVALID_HANDLE_VALUE) {
            if (::GetFileType(file) != FILE_TYPE_DISK) {
                ::CloseHandle(file);
                return nullptr;
            }
            return std::make_unique<Output>(file);
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return nullptr;
        }
        file = Open(path, OPEN_EXISTING);
        if (file == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND) {
                continue;
            }
            return nullptr;
        }
        FILE_END_OF_FILE_INFO empty{};
        if (!MayOverwrite(Facts(file)) ||
            !::SetFileInformationByHandle(file, FileEndOfFileInfo, &empty, sizeof empty)) {
            ::CloseHandle(file);
            return nullptr;
        }
        return std::make_unique<Output>(file);
    }
    return nullptr;
}

bool RemoveOwn(const std::wstring& path) {
    if (path.empty() || path.find(L'\0') != std::wstring::npos || IsDeviceName(path)) {
        return false;
    }
    // Folders open only with backup semantics; they are opened here so as to be told apart.
    const HANDLE entry = ::CreateFileW(
        path.c_str(), DELETE | READ_CONTROL | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS | kNoImpersonation, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        return false;
    }
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFile = TRUE;
    const bool removed =
        MayRemove(Facts(entry)) &&
        ::SetFileInformationByHandle(entry, FileDispositionInfo, &remove, sizeof remove);
    // The name goes when the last handle on it closes.
    return ::CloseHandle(entry) && removed;
}

}  // namespace platform::transfer_file
