// Windows backend of the hardware port: processor identification on a thread pinned to
// processor 0, the disk serials from the readers of disk_serial_win32.cpp (SMART, the SCSI
// miniport, the storage driver), and the network adapters as GetAdaptersInfo lists them, with
// the bus taken from their device instance, so that the machine's ids stay the ones its
// adapters have always given.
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
#include "platform/env.h"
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

// Whether the device instance that carries the adapter (its "PnpInstanceID", such as
// "PCI\VEN_8086&DEV_100E\...") is on PCI: its first three characters are "pci" in any case.
bool InstanceIsPci(const char* adapterName) {
    const std::wstring key =
        L"System\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\" +
        env::CodePageToWide(adapterName) + L"\\Connection";
    ::HKEY connection = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &connection) !=
        ERROR_SUCCESS) {
        return false;
    }
    wchar_t value[513] = {};  // 1024 bytes and a terminator
    DWORD type = 0;
    DWORD size = 1024;
    const bool read = ::RegQueryValueExW(connection, L"PnpInstanceID", nullptr, &type,
                                         reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                      (type == REG_SZ || type == REG_EXPAND_SZ);
    ::RegCloseKey(connection);
    return read && _wcsnicmp(value, L"pci", 3) == 0;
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
    // Room for one adapter record first; a longer list says how much it needs, asked once more.
    ULONG size = sizeof(IP_ADAPTER_INFO);
    std::vector<BYTE> buffer(size);
    ULONG rc = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    if (rc == ERROR_BUFFER_OVERFLOW) {
        buffer.assign(size, 0);
        rc = ::GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR) {
        return {};
    }
    std::vector<Adapter> adapters;
    for (auto* a = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); a != nullptr; a = a->Next) {
        Adapter adapter;
        adapter.m_strName = env::CodePageToWide(a->Description);
        adapter.m_nAddressLength = std::min<UINT>(a->AddressLength, 8);
        std::memcpy(adapter.m_address, a->Address, adapter.m_nAddressLength);
        adapter.m_bOnPci = InstanceIsPci(a->AdapterName);
        adapter.m_bEthernet = a->Type == MIB_IF_TYPE_ETHERNET;
        // The list's own order decides among the others: each counts as the system's.
        adapter.m_bPermanentAddress = true;
        adapters.push_back(std::move(adapter));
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
