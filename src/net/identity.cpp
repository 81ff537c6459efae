#include "net/identity.h"

#include <cwchar>
#include <vector>

#include "system/environment.h"
#include "util/md5.h"
#include "util/text.h"

namespace {

constexpr size_t kMaxHardwareText = 127;
constexpr size_t kMaxSerial = CDiskSerialReader::SERIAL_CHARS - 1;
static_assert(kMaxSerial == kMaxSerialChars);

// The processor text once it was made; written once, on the main thread.
bool g_bCpuIdCached = false;
// Four groups of eight digits and three hyphens make 35 characters, plus the terminator.
wchar_t g_szCpuId[36] = {};

std::wstring MacText(const platform::hardware::Adapter& adapter) {
    wchar_t text[13] = {};
    std::swprintf(text, 13, L"%02X%02X%02X%02X%02X%02X", adapter.m_address[0], adapter.m_address[1],
                  adapter.m_address[2], adapter.m_address[3], adapter.m_address[4],
                  adapter.m_address[5]);
    return text;
}

}  // namespace

std::wstring IdentifierOf(const std::wstring& text) {
    uint8_t digest[16];
    Md5(ToNarrow(text), digest);
    return BytesToHex(digest);
}

std::wstring ComputeHardwareId() {
    return IdentifierOf(GetHardwareString());
}

std::wstring ComputeAdapterId() {
    std::wstring mac;
    if (!GetMacAddress(mac)) {
        mac.clear();
    }
    return IdentifierOf(mac);
}

// The order of the parts and the lack of separators go into the digest, so changing either gives
// machines a new hardware id.
std::wstring GetHardwareString() {
    std::wstring text;
    std::wstring part;
    // A result of 1 may come with an empty text, which then adds nothing.
    if (GetCpuIdString(part) == 1) {
        text += part;
    }
    CDiskSerialReader reader;
    if (reader.ReadFirstSerial(part)) {
        text += part;
    }
    if (GetMacAddress(part)) {
        text += part;
    }
    if (text.size() > kMaxHardwareText) {
        text.resize(kMaxHardwareText);
    }
    return text;
}

int ReadCpuIdString(std::wstring& out) {
    out.clear();
    if (platform::hardware::IsAffinityLimited()) {
        return 0;
    }
    platform::hardware::ProcessorId id;
    if (platform::hardware::IdentifyOnFirstProcessor(id)) {
        wchar_t text[36] = {};
        std::swprintf(text, 36, L"%08X-%08X-%08X-%08X", unsigned(id.m_nEax), unsigned(id.m_nEbx),
                      unsigned(id.m_nEcx), unsigned(id.m_nEdx));
        out = text;
    }
    return 1;
}

// Only a non-empty text is cached, so after a failure or a call under limited affinity the next
// call asks the processor again.
int GetCpuIdString(std::wstring& out) {
    if (g_bCpuIdCached) {
        out = g_szCpuId;
        return 1;
    }
    const int usable = ReadCpuIdString(out);
    if (usable == 1 && !out.empty()) {
        // Copies at most 35 characters, so the last element keeps its initial zero and the text
        // stays terminated.
        std::wcsncpy(g_szCpuId, out.c_str(), 35);
        g_bCpuIdCached = true;
    }
    return usable;
}

bool IsPhysicalAdapter(const platform::hardware::Adapter& adapter) {
    return adapter.m_bOnPci && adapter.m_bEthernet;
}

bool GetMacAddress(std::wstring& out) {
    out.clear();
    const std::vector<platform::hardware::Adapter> adapters = platform::hardware::Adapters();
    for (const auto& adapter : adapters) {
        if (IsPhysicalAdapter(adapter)) {
            out = MacText(adapter);
            return true;
        }
    }
    // Failing a physical one, an address that stays: random ones (ifb, veth, a randomising
    // network manager) change at every boot.
    for (const auto& adapter : adapters) {
        if (adapter.m_bPermanentAddress) {
            out = MacText(adapter);
            return true;
        }
    }
    if (adapters.empty()) {
        return false;
    }
    out = MacText(adapters.front());
    return true;
}

bool CDiskSerialReader::AddSerial(const std::wstring& serial) {
    if (m_nFound >= MAX_SERIALS) {
        return false;
    }
    std::wstring kept;
    for (wchar_t c : serial) {
        if (c != L' ') {
            kept.push_back(c);
        }
    }
    // Cutting after the spaces are gone keeps them from using up the 63 characters.
    kept = CutSerial(kept);
    if (kept.empty()) {
        return false;
    }
    // The slot is taken only now, so a rejected text leaves no gap in the table.
    wchar_t* entry = m_szSerials[m_nFound++];
    kept.copy(entry, kMaxSerial);
    entry[kept.size()] = L'\0';
    return true;
}

bool CDiskSerialReader::ReadByKernelInfo() {
    bool added = false;
    for (const std::wstring& serial : platform::hardware::DiskSerials()) {
        if (m_nFound >= MAX_SERIALS) {
            break;
        }
        if (serial.empty()) {
            // A drive that answered with a blank serial keeps its place in the order.
            m_szSerials[m_nFound++][0] = L'\0';
            added = true;
            continue;
        }
        added = AddSerial(serial) || added;
    }
    return added;
}

bool CDiskSerialReader::ReadFirstSerial(std::wstring& out) {
    m_nNext = 0;
    ReadByKernelInfo();
    // Looks at the table and not at the result of ReadByKernelInfo, because entries put in earlier
    // through AddSerial count too and come first.
    if (m_nNext < m_nFound) {
        out.assign(m_szSerials[m_nNext], std::wcslen(m_szSerials[m_nNext]));
        ++m_nNext;
        return true;
    }
    out.clear();
    return false;
}
