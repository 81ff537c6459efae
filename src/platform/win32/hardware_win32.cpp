// Windows backend of the hardware port: processor identification on a thread pinned to
// processor 0, the disk serials from the readers of disk_serial_win32.cpp (SMART, the SCSI
// miniport, the storage driver), and the network adapters from GetAdaptersAddresses with the
// bus taken from their device instance.
#include <winsock2.h>
// (winsock2.h before windows.h, which would bring the old winsock.h; then the rest.)
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/processor_pinned.h"
#include "platform/hardware.h"
#include "platform/win32/disk_serial_win32.h"

namespace platform::hardware {
namespace {

std::mutex g_lock;
DevicePropertyReader g_reader;
std::wstring g_root = L"/";

// Processors the system has, as a mask of the same width as affinity masks.
DWORD_PTR SystemMask() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        return 0;
    }
    return system;
}

// The device instance that carries an adapter, such as "PCI\VEN_8086&DEV_100E\...".
std::wstring InstanceOf(const char* adapterName) {
    std::wstring key =
        L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
    for (const char* p = adapterName; *p != '\0'; ++p) {
        key += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    }
    key += L"\\Connection";
    wchar_t buffer[512] = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"PnPInstanceId", RRF_RT_REG_SZ, nullptr,
                     buffer, &size) != ERROR_SUCCESS) {
        return std::wstring();
    }
    return buffer;
}

}  // namespace

bool IsAffinityLimited() {
    const DWORD_PTR system = SystemMask();
    // Setting a mask hands back the previous one; it is put back at once.
    const DWORD_PTR mine = SetThreadAffinityMask(GetCurrentThread(), system);
    if (mine == 0) {
        return true;
    }
    SetThreadAffinityMask(GetCurrentThread(), mine);
    return (mine & system) != system;
}

bool IdentifyOnFirstProcessor(ProcessorId& out) {
    DWORD_PTR previous = 0;
    return IdentifyPinned(
        [&previous] {
            previous = SetThreadAffinityMask(GetCurrentThread(), 1);
            return previous != 0;
        },
        [] { Sleep(0); }, [&previous] { SetThreadAffinityMask(GetCurrentThread(), previous); },
        out);
}

std::vector<std::wstring> DiskSerials() {
    return win32::disks::ReadSerials(win32::disks::CurrentDeviceIo());
}

void SetDevicePropertyReader(DevicePropertyReader reader) {
    // Windows has no udev; the reader is kept only so that the port behaves alike.
    const std::lock_guard<std::mutex> hold(g_lock);
    g_reader = std::move(reader);
}

std::vector<Adapter> Adapters() {
    ULONG size = 16 * 1024;
    std::vector<BYTE> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    const ULONG flags = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                        GAA_FLAG_SKIP_DNS_SERVER;
    // The list may grow between the two calls; a few tries are enough.
    for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.assign(size, 0);
        rc = GetAdaptersAddresses(AF_UNSPEC, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    std::vector<std::pair<ULONG, Adapter>> found;
    if (rc != NO_ERROR) {
        return {};
    }
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); a != nullptr;
         a = a->Next) {
        if (a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
            continue;
        }
        Adapter adapter;
        adapter.m_strName = a->FriendlyName != nullptr ? a->FriendlyName : L"";
        adapter.m_nAddressLength = std::min<ULONG>(a->PhysicalAddressLength, 8);
        std::memcpy(adapter.m_address, a->PhysicalAddress, adapter.m_nAddressLength);
        const std::wstring instance = a->AdapterName != nullptr ? InstanceOf(a->AdapterName) : L"";
        adapter.m_bOnPci = instance.size() > 4 && _wcsnicmp(instance.c_str(), L"PCI\\", 4) == 0;
        adapter.m_bEthernet = a->IfType == IF_TYPE_ETHERNET_CSMACD;
        // A locally administered address is made up (at random, or by a virtual switch).
        adapter.m_bPermanentAddress =
            adapter.m_nAddressLength > 0 && (adapter.m_address[0] & 0x02) == 0;
        found.emplace_back(a->IfIndex, std::move(adapter));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Adapter> adapters;
    for (auto& entry : found) {
        adapters.push_back(std::move(entry.second));
    }
    return adapters;
}

void SetRootFolder(const std::wstring& root) {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_root = root;
}

std::wstring RootFolder() {
    const std::lock_guard<std::mutex> hold(g_lock);
    return g_root;
}

}  // namespace platform::hardware
