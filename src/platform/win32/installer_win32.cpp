// Starting a verified installer on Windows: the file is opened once and held so that nobody
// can write, rename or delete it, nor any folder above it; it is verified from that handle and
// started by the path of the held file while the handles are still open, directly
// (CreateProcessW) or with administrator rights (ShellExecuteExW "runas").
//
// Where the Linux backend starts a sealed private copy, Windows starts the held file itself:
// - the file is opened with FILE_SHARE_READ only, so a writer that had it open makes the open
//   fail, and no one can open it for writing or deleting (which renaming needs) afterwards;
// - the final component is not followed (FILE_FLAG_OPEN_REPARSE_POINT) and a reparse point, a
//   folder, a device or a pipe is refused, as the Linux side refuses links and non-files;
// - the path that is started is the held file's own (GetFinalPathNameByHandleW: no link or
//   junction on it), and each folder on it is held open without FILE_SHARE_DELETE, so no folder
//   can be renamed or replaced and the path names the held file until the process exists;
// - once the system has made the process, the image is mapped, and Windows refuses to write a
//   running program's file, so what runs stays what was verified after the handles close.
#include "platform/win32/system.h"
// (the ports and <windows.h> first: objbase.h needs them.)
#include <objbase.h>

#include <string>
#include <vector>

#include "platform/installer.h"
#include "platform/win32/installer_paths.h"
#include "platform/win32/shell_command_line.h"
#include "platform/win32/signature_handle.h"

namespace platform::installer {
namespace {

class Handle {
public:
    explicit Handle(::HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
    ~Handle() {
        if (Valid()) {
            ::CloseHandle(handle_);
        }
    }
    Handle(Handle&& other) noexcept : handle_(other.handle_) {
        other.handle_ = INVALID_HANDLE_VALUE;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&&) = delete;
    ::HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
    ::HANDLE handle_;
};

// The path of the held file as the system resolved it: a drive-letter or UNC path with no link
// or junction on it. Empty when it cannot be told.
std::wstring HeldPath(::HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n >= path.size()) {  // too small: n is the size needed
        path.assign(n, L'\0');
        n = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    if (n == 0 || n >= path.size()) {
        return {};
    }
    path.resize(n);
    return WithoutLongPathPrefix(path);
}

// Holds every folder between the root and the file: listed (so that the share mode counts),
// others may read and write inside it but not delete or rename it. Each must be a folder and
// no reparse point. False when one cannot be held so.
bool HoldFolders(const std::wstring& file, std::vector<Handle>& held) {
    std::vector<std::wstring> folders;
    if (!FoldersAbove(file, folders)) {
        return false;
    }
    for (const std::wstring& folder : folders) {
        Handle handle(::CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle.Valid() || !::GetFileInformationByHandle(handle.Get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return false;
        }
        held.push_back(std::move(handle));
    }
    return true;
}

enum class Start { Direct, AsAdministrator };

// The program started as the design starts the installer: hidden, in a process group of its
// own, no handle inherited; argv0 is what it sees as its own name.
StartResult StartDirect(const std::wstring& program, const std::wstring& argv0,
                        const std::vector<std::wstring>& arguments) {
    std::wstring line;
    if (!shell::BuildCommandLine(argv0, arguments, line)) {
        return StartResult::Failed;
    }
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE,
                          CREATE_NEW_PROCESS_GROUP | NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                          &startup, &process)) {
        return StartResult::Failed;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return StartResult::Started;
}

// The program started with administrator rights; returns once the user has answered and the
// process exists (or not).
StartResult StartAsAdministrator(const std::wstring& program,
                                 const std::vector<std::wstring>& arguments) {
    for (const std::wstring& a : arguments) {
        if (a.find(L'\0') != std::wstring::npos) {
            return StartResult::Failed;
        }
    }
    const std::wstring parameters = shell::JoinArguments(arguments);
    // The shell may hand the start to its extensions, which need COM on the calling thread (a
    // transfer worker); a thread that has COM already keeps it as it is.
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // Synchronous (the handles stay held until the process exists), no error box of the
    // shell's own, and the process handle, so the start is known to have happened.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"runas";
    info.lpFile = program.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    const bool started = ::ShellExecuteExW(&info) != FALSE;
    const DWORD error = started ? ERROR_SUCCESS : ::GetLastError();
    if (info.hProcess != nullptr) {
        ::CloseHandle(info.hProcess);
    }
    if (SUCCEEDED(com)) {
        ::CoUninitialize();
    }
    if (!started) {
        return error == ERROR_CANCELLED ? StartResult::Declined : StartResult::Failed;
    }
    return StartResult::Started;
}

StartResult StartHeld(const std::wstring& path, const std::string& publisherKeyHex,
                      const AcceptVersion& accept, const std::vector<std::wstring>& arguments,
                      std::string* signedVersion, Start how) {
    if (signedVersion != nullptr) {
        signedVersion->clear();
    }
    const Handle file(signature::OpenHeld(path));
    if (!file.Valid()) {
        return StartResult::NotVerified;
    }
    const std::wstring program = HeldPath(file.Get());
    std::vector<Handle> folders;
    if (program.empty() || !HoldFolders(program, folders)) {
        return StartResult::Failed;
    }
    std::string version;
    if (!signature::VerifyHandle(file.Get(), program, publisherKeyHex, version)) {
        return StartResult::NotVerified;
    }
    if (signedVersion != nullptr) {
        *signedVersion = version;
    }
    if (!accept || !accept(version)) {
        return StartResult::NotVerified;
    }
    return how == Start::Direct ? StartDirect(program, path, arguments)
                                : StartAsAdministrator(program, arguments);
}

}  // namespace

StartResult StartVerified(const std::wstring& path, const std::string& publisherKeyHex,
                          const AcceptVersion& accept, const std::vector<std::wstring>& arguments,
                          std::string* signedVersion) {
    return StartHeld(path, publisherKeyHex, accept, arguments, signedVersion, Start::Direct);
}

StartResult StartVerifiedAsAdministrator(const std::wstring& path,
                                         const std::string& publisherKeyHex,
                                         const AcceptVersion& accept,
                                         const std::vector<std::wstring>& arguments,
                                         std::string* signedVersion) {
    return StartHeld(path, publisherKeyHex, accept, arguments, signedVersion,
                     Start::AsAdministrator);
}

// Windows has no elevation helper: the client itself holds and checks the file and the system
// starts it elevated (StartVerifiedAsAdministrator).
StartResult StartVerifiedElevated(const std::wstring&, const std::wstring&, const std::string&) {
    return StartResult::Failed;
}

std::wstring FindElevationHelper() {
    return {};
}

bool IsOnlyRootWritable(const std::string&) {
    return false;
}

}  // namespace platform::installer
