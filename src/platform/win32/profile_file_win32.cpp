// The ini module's file side on Windows: wide file calls (so that "Orlo游戏" in a path stays
// itself), FlushFileBuffers and MoveFileExW for the atomic replace, LockFileEx on
// "<file>.lock", and the read-only attribute (or a file this user may not write) for the
// read-only check.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "platform/common/profile_file.h"
#include "util/text.h"

namespace platform::profile::file {
namespace {

// How long a replace is tried again while another program holds the file.
constexpr auto kMoveRetry = std::chrono::seconds(1);

// The attributes a replacement takes over from the file it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring Wide(const std::string& path) {
    return Utf8ToWide(path);
}

size_t LastSeparator(const std::string& path) {
    return path.find_last_of("\\/");
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = LastSeparator(path);
    if (slash == std::string::npos) {
        return ".";
    }
    return path.substr(0, slash + 1);  // "C:\" stays a folder name
}

std::string BaseName(const std::string& path) {
    const size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (Valid()) {
            CloseHandle(h_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_;
};

// Reads a whole regular file; with noFollow a link (a reparse point) in its place is unreadable.
ReadResult ReadWhole(const std::string& path, std::string& bytes, bool noFollow,
                     DWORD* attributes) {
    bytes.clear();
    const Handle file(CreateFileW(
        Wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL | (noFollow ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr));
    if (!file.Valid()) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? ReadResult::Missing
                   : ReadResult::Unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        (noFollow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) ||
        GetFileType(file.Get()) != FILE_TYPE_DISK) {
        return ReadResult::Unreadable;
    }
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > kMaxFileSize) {
        return ReadResult::Unreadable;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - got, 1u << 20));
        if (!::ReadFile(file.Get(), bytes.data() + got, want, &n, nullptr) || n == 0) {
            break;
        }
        got += n;
    }
    bytes.resize(got);
    if (attributes != nullptr) {
        *attributes = info.dwFileAttributes;
    }
    return ReadResult::Ok;
}

// "\\?\C:\x" and "\\?\UNC\server\x", as the system names a file it has opened, in their plain
// forms.
std::wstring PlainPath(std::wstring path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return L"\\\\" + path.substr(8);
    }
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() >= 7 && path[5] == L':') {
        return path.substr(4);
    }
    return path;
}

// A new temporary file beside path, never an existing name.
HANDLE CreateTemp(const std::string& path, std::string& tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + "." + NewTempSuffix();
        HANDLE h = CreateFileW(Wide(tempPath).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return h;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Renames from over to, replacing it. A virus scanner or the search indexer opens a file that
// was just written without letting it be replaced, for a moment: such a refusal is tried again
// for up to a second before the write fails.
bool MoveOver(const std::wstring& from, const std::wstring& to) {
    const auto deadline = std::chrono::steady_clock::now() + kMoveRetry;
    auto pause = std::chrono::milliseconds(5);
    for (;;) {
        if (MoveFileExW(from.c_str(), to.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED &&
             error != ERROR_LOCK_VIOLATION) ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

// The lock's record: a thread may take it again while it holds it.
struct HeldLock {
    HANDLE handle = INVALID_HANDLE_VALUE;
    int depth = 0;
};

std::map<std::string, HeldLock>& HeldLocks() {
    thread_local std::map<std::string, HeldLock> held;
    return held;
}

}  // namespace

// A symbolic link or junction is followed to the file it names. The target of a link that
// leads nowhere cannot be had without reading the reparse data, so such a path is refused.
std::string Resolve(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return WideToUtf8(path);
    }
    const Handle file(CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) {
        return std::string();
    }
    std::wstring target(MAX_PATH, L'\0');
    for (int i = 0; i < 2; ++i) {
        const DWORD n =
            GetFinalPathNameByHandleW(file.Get(), target.data(), static_cast<DWORD>(target.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) {
            return std::string();
        }
        if (n < target.size()) {
            target.resize(n);
            return WideToUtf8(PlainPath(target));
        }
        target.assign(n + 1, L'\0');
    }
    return std::string();
}

ReadResult Read(const std::string& file, std::string& bytes) {
    return ReadWhole(file, bytes, false, nullptr);
}

// A file with the read-only attribute is read-only, as it is to the profile functions, and so
// is one this user may not open for writing.
ReadResult ReadForWrite(const std::string& file, std::string& bytes, bool& readOnly, Kept& kept) {
    DWORD attributes = 0;
    const ReadResult result = ReadWhole(file, bytes, true, &attributes);
    readOnly = false;
    if (result == ReadResult::Ok) {
        kept.mode = attributes & kKeptAttributes;
        readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (!readOnly) {
            const Handle probe(CreateFileW(Wide(file).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            readOnly = !probe.Valid() && GetLastError() == ERROR_ACCESS_DENIED;
        }
    }
    return result;
}

bool Replace(const std::string& file, const std::string& bytes, const Kept* old) {
    std::string tmp;
    const HANDLE h = CreateTemp(file, tmp);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        ok = ::WriteFile(h, bytes.data() + done, want, &n, nullptr) && n != 0;
        done += n;
    }
    ok = ok && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    const std::wstring wideTmp = Wide(tmp);
    if (ok && old != nullptr && old->mode != 0) {
        ok = SetFileAttributesW(wideTmp.c_str(), old->mode);
    }
    if (!ok || !MoveOver(wideTmp, Wide(file))) {
        // A hidden or system attribute set above does not keep the name from going.
        SetFileAttributesW(wideTmp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(wideTmp.c_str());
        return false;
    }
    return true;
}

// Only plain files are touched, never folders or links.
void RemoveStaleTemps(const std::string& file) {
    const std::string base = BaseName(file);
    std::string folder = DirectoryOf(file);
    if (folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileW(Wide(folder + base + ".*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::string name = WideToUtf8(entry.cFileName);
        if (!IsTempNameOf(name, base) ||
            (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                       FILE_ATTRIBUTE_READONLY)) != 0) {
            continue;
        }
        const std::wstring stale = Wide(folder + name);
        SetFileAttributesW(stale.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(stale.c_str());
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

bool AcquireLock(const std::string& file) {
    if (file.empty()) {
        return false;
    }
    auto& held = HeldLocks();
    if (auto it = held.find(file); it != held.end()) {
        ++it->second.depth;
        return true;
    }
    const std::wstring lockPath = Wide(file + ".lock");
    HANDLE h = CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        h = CreateFileW(lockPath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);  // another user's lock
    }
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Polled rather than blocking, so that a process stopped while holding the lock costs a
    // bounded wait and a failed write, never a hang.
    const auto deadline = std::chrono::steady_clock::now() + LockWait();
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            break;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION ||
            std::chrono::steady_clock::now() >= deadline) {
            CloseHandle(h);
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
    held[file] = HeldLock{h, 1};
    return true;
}

void ReleaseLock(const std::string& file) {
    auto& held = HeldLocks();
    auto it = held.find(file);
    if (it == held.end() || --it->second.depth > 0) {
        return;
    }
    OVERLAPPED at{};
    UnlockFileEx(it->second.handle, 0, 1, 0, &at);
    CloseHandle(it->second.handle);
    held.erase(it);
}

}  // namespace platform::profile::file
