// Windows backend of the shell port: CreateProcessW with a command line that carries every
// argument unchanged, ShellExecuteW for web addresses.
#include <windows.h>
// (windows.h first: shellapi.h needs its types.)
#include <shellapi.h>

#include "platform/shell.h"
#include "platform/win32/shell_command_line.h"

namespace platform::shell {

bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    std::wstring line;
    if (!BuildCommandLine(program, arguments, line)) {
        return false;
    }
    // CreateProcessW may write into the command line, so it gets a copy of its own. Without an
    // application name the system looks a bare program name up on the search path.
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

bool OpenWithDefaultHandler(const std::wstring& address) {
    if (!IsWebAddress(address)) {
        return false;
    }
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

bool FileExists(const std::wstring& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace platform::shell
