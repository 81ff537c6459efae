// Stand-in program for the shell and installer tests: writes the arguments its C run-time split
// from its command line (after the program name) to the file named by the first, as UTF-8
// lines with each argument's length first, so that empty arguments and line breaks survive.
// Started as an installer is (its first argument a switch such as /S), it records every
// argument in "<its own file>.args" beside itself.
#include <windows.h>

#include <cstdio>
#include <string>

#include "util/text.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return 2;
    }
    std::wstring target = argv[1];
    int first = 2;
    if (target.rfind(L"/", 0) == 0) {
        wchar_t self[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        if (n == 0 || n == MAX_PATH) {
            return 5;
        }
        target = std::wstring(self, n) + L".args";
        first = 1;
    }
    std::string out;
    for (int i = first; i < argc; ++i) {
        const std::string text = WideToUtf8(argv[i]);
        out += std::to_string(text.size()) + ":" + text + "\n";
    }
    const std::wstring part = target + L".part";
    FILE* file = _wfopen(part.c_str(), L"wb");
    if (file == nullptr) {
        return 3;
    }
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
    // The file appears whole, under its final name, or not at all.
    return _wrename(part.c_str(), target.c_str()) == 0 ? 0 : 4;
}
