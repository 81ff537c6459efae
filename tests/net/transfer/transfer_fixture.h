// Shared pieces of the transfer tests: a callback log, a fake application host and a
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_downloader.h"
#include "test_files.h"

namespace testnet {

struct Event {
    int32_t kind = 0;
    int32_t status = 0;
    int32_t result = 0;
    intptr_t data = 0;
    std::wstring path;       // END: the request's final output path
    bool fileAtEnd = false;  // END: the output file existed while the callback ran
    std::string bodyAtEnd;   // END: what the file held then
};

class CallbackLog {
public:
    static int Callback(void* user, int32_t kind, int32_t status, int32_t result, intptr_t data);

    std::vector<Event> Events() const;
    std::vector<Event> Of(int32_t kind) const;
    int Count(int32_t kind, int32_t status) const;
    // Waits until count events of that status (of any kind when kind < 0) were logged.
    bool WaitFor(int32_t status, std::size_t count, std::chrono::milliseconds time,
                 int32_t kind = -1) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Event> m_events;
};

class FakeHost : public ITransferHost {
public:
    void SetPending(const std::wstring& address);
    bool TakePendingReferer(std::wstring& address) override;
    std::wstring GetAdapterId() const override { return m_adapterId; }
    std::wstring m_adapterId = L"0123456789abcdef0123456789abcdef";

private:
    std::mutex m_lock;
    bool m_pending = false;
    std::wstring m_address;
};

// A fresh folder under the temporary folder, removed with its files at the end. Paths are
// UTF-8; WidePath is the same path as the worker takes it.
class TempFolder {
public:
    TempFolder() : m_folder("brisel-net") {}
    const std::string& Path() const { return m_folder.Path(); }
    std::wstring WidePath() const;

private:
    test_files::TempFolder m_folder;
};

bool FileExists(const std::string& path);
// Whether the path names a plain file (not a folder, pipe or device), following links.
bool IsPlainFile(const std::string& path);
std::string ReadWholeFile(const std::string& path);
// Names of the entries of a folder, sorted.
std::vector<std::string> ListFolder(const std::string& path);

// The process's environment; an empty value on Windows removes the variable as well.
void SetEnvironment(const char* name, const std::string& value);
void UnsetEnvironment(const char* name);

// Clears proxy settings so that requests to 127.0.0.1 go straight to the test servers.
void ClearProxyEnvironment();

}  // namespace testnet
