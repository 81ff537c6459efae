// The demo installer for Windows: records how it was started and exits, as the Linux one does.
// The record is one line appended to "demo-installer.log" in the folder of the program itself
// (the client starts the downloaded file where it lies): whether it ran elevated and its
// arguments, as UTF-8.
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) {
        return {};
    }
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n) - 1);
    return out;
}

bool Elevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool ok =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size);
    CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n == MAX_PATH) {
        return 1;
    }
    std::wstring folder(self, n);
    folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
    FILE* log = _wfopen((folder + L"demo-installer.log").c_str(), L"ab");
    if (log == nullptr) {
        return 1;
    }
    std::fprintf(log, "elevated=%d time=%lld args=", Elevated() ? 1 : 0,
                 static_cast<long long>(std::time(nullptr)));
    for (int i = 1; i < argc; ++i) {
        std::fprintf(log, "%s%s", i > 1 ? " " : "", Utf8(argv[i]).c_str());
    }
    std::fprintf(log, "\n");
    std::fclose(log);
    return 0;
}
