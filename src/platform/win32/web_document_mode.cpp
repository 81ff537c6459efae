// The control's document mode for this program (web_document_mode.h): a per-user registry
// value, so no administrator rights are needed, written before the first control is made.
#include "platform/win32/web_document_mode.h"

#include <mutex>
#include <vector>

#include "platform/win32/system.h"

namespace platform::win32::web {

// Registers the running program under its bare file name in the per-user browser-emulation key.
// The module path is read into a growing buffer, cut to the part after the last separator, and
// written as a DWORD unless that value is already there. The process tries once and keeps the
// outcome, so a failure is also what later callers get.
std::wstring EmulationValueName(const std::wstring& modulePath) {
    const size_t slash = modulePath.find_last_of(L"\\/");
    return slash == std::wstring::npos ? modulePath : modulePath.substr(slash + 1);
}

namespace {

std::wstring ModulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        // A count equal to the buffer size means the path was cut off: a 300-character path fills
        // the first 260 places and is read again with 520.
        if (n < buffer.size()) {
            return std::wstring(buffer.data(), n);
        }
        // Doubling from 260 reaches 33280 as the first size past this bound, and the search ends
        // there.
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

bool WriteEmulationValue(const std::wstring& name) {
    if (name.empty() || name.find(L'\0') != std::wstring::npos) {
        return false;
    }
    ::HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kEmulationKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return false;
    }
    DWORD present = 0;
    DWORD type = 0;
    DWORD size = sizeof(present);
    // A value of another type, size or number counts as absent and is overwritten.
    bool ok = ::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(&present), &size) == ERROR_SUCCESS &&
              type == REG_DWORD && size == sizeof(present) && present == kEmulationIe11Edge;
    if (!ok) {
        const DWORD value = kEmulationIe11Edge;
        ok =
            ::RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof(value)) == ERROR_SUCCESS;
    }
    ::RegCloseKey(key);
    return ok;
}

bool EnsureIe11DocumentMode() {
    static std::once_flag once;
    static bool written = false;
    std::call_once(once, [] { written = WriteEmulationValue(EmulationValueName(ModulePath())); });
    return written;
}

}  // namespace platform::win32::web
