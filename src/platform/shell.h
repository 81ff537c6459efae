// Port: starting programs and opening addresses. The Linux backend
// (platform/gtk/shell_gio.cpp) spawns with an argument vector through GLib and opens addresses
// through GIO. No call goes through a command shell: every argument reaches the program as it
// is, whatever characters it holds.
#pragma once

#include <string>
#include <vector>

namespace platform::shell {

// Starts program with the given arguments (not counting the program itself) and does not wait
// for it. A program name without a '/' is looked up on PATH. True when the program started.
bool StartProgram(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Opens an address with the user's default handler for its scheme. True when a handler started.
bool OpenWithDefaultHandler(const std::wstring& address);

// True when a file or folder exists at path.
bool FileExists(const std::wstring& path);

}  // namespace platform::shell
