// The report of the stand-in program record_arguments.exe: each argument it was given as
// "<length>:<UTF-8 bytes>\n". Read back by the tests that start it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "util/text.h"

// Waits up to wait for the report file and reads it back as the argument list, then removes it.
// The file may exist a moment before it can be opened (the rename's own handle is still open).
inline bool ReadStandInReport(const std::wstring& file, std::vector<std::wstring>& arguments,
                              std::chrono::milliseconds wait = std::chrono::minutes(1)) {
    const auto until = std::chrono::steady_clock::now() + wait;
    FILE* f = nullptr;
    while ((f = _wfopen(file.c_str(), L"rb")) == nullptr) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::string text;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        text.append(buffer, got);
    }
    std::fclose(f);
    DeleteFileW(file.c_str());
    arguments.clear();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t colon = text.find(':', at);
        if (colon == std::string::npos) {
            return false;
        }
        const std::size_t length = std::stoul(text.substr(at, colon - at));
        arguments.push_back(Utf8ToWide(text.substr(colon + 1, length)));
        at = colon + 1 + length + 1;
    }
    return true;
}
