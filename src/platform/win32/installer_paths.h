// Backend-internal: the paths the Windows installer start works with. Pure functions, no Win32
// call.
#pragma once

#include <string>
#include <vector>

namespace platform::installer {

// A path as GetFinalPathNameByHandleW gives it, in the form the process functions take:
// "\\?\C:\a" is "C:\a" and "\\?\UNC\server\share\a" is "\\server\share\a"; any other path is
// returned as it is.
std::wstring WithoutLongPathPrefix(const std::wstring& path);

// The folders between the root ("C:\", or "\\server\share\") and the file named by path,
// outermost first, without their trailing backslash. False for a path that starts with neither
// root, or that names no file below it.
bool FoldersAbove(const std::wstring& path, std::vector<std::wstring>& folders);

}  // namespace platform::installer
