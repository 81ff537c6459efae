#include "transfer_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace testnet {

int CallbackLog::Callback(void* user, int32_t kind, int32_t status, int32_t result, intptr_t data) {
    auto* log = static_cast<CallbackLog*>(user);
    Event e;
    e.kind = kind;
    e.status = status;
    e.result = result;
    e.data = data;
    if (status == DL_STATUS_END) {
        const auto* request = reinterpret_cast<const DownloadRequest*>(data);
        e.path = request->strFilePath;
        const std::string path = test_files::Utf8Of(std::filesystem::path(e.path));
        e.fileAtEnd = !path.empty() && FileExists(path);
        // Only a plain file is read: a pipe planted under the name would hold the worker.
        if (e.fileAtEnd && IsPlainFile(path)) {
            e.bodyAtEnd = ReadWholeFile(path);
        }
    }
    {
        std::lock_guard<std::mutex> lock(log->m_lock);
        log->m_events.push_back(e);
    }
    log->m_changed.notify_all();
    return 0;
}

std::vector<Event> CallbackLog::Events() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_events;
}

std::vector<Event> CallbackLog::Of(int32_t kind) const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Event> out;
    for (const Event& e : m_events) {
        if (e.kind == kind) {
            out.push_back(e);
        }
    }
    return out;
}

int CallbackLog::Count(int32_t kind, int32_t status) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(std::count_if(m_events.begin(), m_events.end(), [&](const Event& e) {
        return (kind < 0 || e.kind == kind) && e.status == status;
    }));
}

bool CallbackLog::WaitFor(int32_t status, std::size_t count, std::chrono::milliseconds time,
                          int32_t kind) const {
    std::unique_lock<std::mutex> lock(m_lock);
    // The whole log is counted again on each wakeup, so events logged before the call count too
    // and a late waiter misses nothing.
    return m_changed.wait_for(lock, time, [&] {
        std::size_t n = 0;
        for (const Event& e : m_events) {
            n += (e.status == status && (kind < 0 || e.kind == kind)) ? 1 : 0;
        }
        return n >= count;
    });
}

void FakeHost::SetPending(const std::wstring& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_pending = true;
    m_address = address;
}

bool FakeHost::TakePendingReferer(std::wstring& address) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_pending) {
        return false;
    }
    // Clearing the flag under the lock makes each SetPending good for one successful take, even
    // when several workers ask at once. A second SetPending before a take replaces the first
    // address.
    m_pending = false;
    address = m_address;
    return true;
}

std::wstring TempFolder::WidePath() const {
    return test_files::FsPath(Path()).wstring();
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(test_files::FsPath(path), error);
}

bool IsPlainFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(test_files::FsPath(path), error);
}

std::string ReadWholeFile(const std::string& path) {
    return test_files::ReadBytes(path);
}

std::vector<std::string> ListFolder(const std::string& path) {
    // Under Wine a listing can break off while the worker removes a name of the folder just
    // after an end callback; such a listing is taken again.
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 50; ++attempt) {
        names.clear();
        std::error_code error;
        for (std::filesystem::directory_iterator it(test_files::FsPath(path), error), end;
             !error && it != end; it.increment(error)) {
            names.push_back(test_files::Utf8Of(it->path().filename()));
        }
        if (!error) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::sort(names.begin(), names.end());
    return names;
}

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void UnsetEnvironment(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        UnsetEnvironment(name);
    }
}

}  // namespace testnet
