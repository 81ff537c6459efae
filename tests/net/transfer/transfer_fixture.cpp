/*
 * Implements the helpers that let a test watch transfers from outside. Worker threads report
 * through CallbackLog::Callback, which copies what it needs from the request and the output file,
 * appends an Event under the lock and wakes the waiters; tests then wait for a status and read
 * copies of the log. FakeHost hands out a pending address once, and TempFolder gives each test a
 * directory of its own. The file helpers report a missing file or folder as false or empty,
 * without an error.
 */
#include "transfer_fixture.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testnet {

int CallbackLog::Callback(void* user, int32_t kind, int32_t status, int32_t result, intptr_t data) {
    auto* log = static_cast<CallbackLog*>(user);
    Event e;
    e.kind = kind;
    e.status = status;
    e.result = result;
    e.data = data;
    // With this status, data is the address of the request. Path and contents are captured during
    // the callback because the worker may remove the file right after it.
    if (status == DL_STATUS_END) {
        const auto* request = reinterpret_cast<const DownloadRequest*>(data);
        e.path = request->strFilePath;
        // Narrows character by character, which is exact only for ASCII paths.
        const std::string path(e.path.begin(), e.path.end());
        e.fileAtEnd = !path.empty() && FileExists(path);
        // Only a plain file is read: a pipe planted under the name would hold the worker.
        struct stat st {};
        if (e.fileAtEnd && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            e.bodyAtEnd = ReadWholeFile(path);
        }
    }
    {
        // The lock is taken only after the file was read, so slow file access does not hold up
        // tests that query the log.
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

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/brisel-net-XXXXXX";
    // mkdtemp rewrites its argument, hence the writable, null-terminated copy. On failure m_path
    // stays empty and the destructor removes nothing.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) {
        m_path = buffer.data();
    }
}

TempFolder::~TempFolder() {
    if (!m_path.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes results comparable.
    std::sort(names.begin(), names.end());
    return names;
}

void ClearProxyEnvironment() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        unsetenv(name);
    }
}

}  // namespace testnet
