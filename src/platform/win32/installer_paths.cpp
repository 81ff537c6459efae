// The paths of the Windows installer start (installer_paths.h).
#include "platform/win32/installer_paths.h"

namespace platform::installer {

std::wstring WithoutLongPathPrefix(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return L"\\\\" + path.substr(8);
    }
    if (path.rfind(L"\\\\?\\", 0) == 0) {
        return path.substr(4);
    }
    return path;
}

bool FoldersAbove(const std::wstring& path, std::vector<std::wstring>& folders) {
    folders.clear();
    size_t first = std::wstring::npos;
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
        first = 3;
    } else if (path.rfind(L"\\\\", 0) == 0 && path.size() > 2 && path[2] != L'\\') {
        const size_t server = path.find(L'\\', 2);
        const size_t share = server == std::wstring::npos ? server : path.find(L'\\', server + 1);
        if (share != std::wstring::npos && share > server + 1) {
            first = share + 1;
        }
    }
    if (first == std::wstring::npos || first >= path.size() || path.back() == L'\\') {
        return false;
    }
    for (size_t end = path.find(L'\\', first); end != std::wstring::npos;
         end = path.find(L'\\', end + 1)) {
        if (end == first || path[end - 1] == L'\\') {
            folders.clear();
            return false;  // an empty name: "C:\\a" or "C:\a\\b"
        }
        folders.push_back(path.substr(0, end));
    }
    return true;
}

}  // namespace platform::installer
