// Port: the hardware facts that machine identity is made from. The Linux backend lives in
// platform/linux/hardware_linux.cpp and reads the kernel's published device data below a root
// folder ("/" unless set otherwise), so tests can point it at a tree of their own. The Windows
// backend (platform/win32/hardware_win32.cpp) asks the drivers; its disk readers go through a
// table of device calls that tests can replace (platform/win32/disk_serial_win32.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::hardware {

// Result registers of processor identification leaf 1.
struct ProcessorId {
    uint32_t m_nEax = 0;
    uint32_t m_nEbx = 0;
    uint32_t m_nEcx = 0;
    uint32_t m_nEdx = 0;
};

// True when the calling thread may run on fewer processors than are online.
bool IsAffinityLimited();

// Runs processor identification leaf 1 on the first processor: the calling thread is pinned to
// processor 0, yields so that it moves there, runs the instruction and gets its own processor
// mask back. False, with out untouched, when the thread could not be pinned or the instruction
// is not available.
bool IdentifyOnFirstProcessor(ProcessorId& out);

// Serial numbers of the machine's disks in the system's order.
// Linux: the fixed whole disks as the kernel or udev publishes their serials (line ends
// removed, otherwise untouched); disks that publish none are left out, and so are removable
// disks and disks attached through USB: they come and go, and the identity must not change
// with them. Never an empty entry.
// Windows: what the drives answer, at most 32, without such a filter, so that the ids stay
// the ones the system has always given: SMART identify of drives 0 to 15; when no drive
// answered, identify through the SCSI miniports 0 to 15; when that gave nothing, the storage
// driver's serial text or media serial of each drive, kept when it begins with a letter or
// digit. Serials are decoded and cut to 63 characters; a drive that answered identify with a
// blank serial gives an empty entry, which keeps its place.
std::vector<std::wstring> DiskSerials();

// Where a block device's udev properties come from: blockName as under /sys/block, key such as
// "ID_SERIAL_SHORT"; the result is empty when the device has no such property. The backend asks
// libudev while the root folder is "/"; a reader set here (tests) is asked instead, and null
// puts libudev back.
using DevicePropertyReader =
    std::function<std::string(const std::string& blockName, const std::string& key)>;
void SetDevicePropertyReader(DevicePropertyReader reader);

// One network adapter.
struct Adapter {
    std::wstring m_strName;
    uint8_t m_address[8] = {};  // hardware address, zero past its length
    uint32_t m_nAddressLength = 0;
    // The nearest bus that its device hangs on is PCI. A virtio device counts by the PCI
    // function that carries it; an adapter on USB does not count, whatever carries the USB.
    bool m_bOnPci = false;
    bool m_bEthernet = false;          // ethernet type and not wireless
    bool m_bPermanentAddress = false;  // the address is the device's own or set on purpose,
                                       // not made up at random or copied from another device
};

// The network adapters without loopback adapters. Linux: in interface-index order. Windows: as
// the system's adapter list gives them, in its order, and every address counts as permanent.
std::vector<Adapter> Adapters();

// Folder that stands for "/" when the backend reads device data; "/" by default.
void SetRootFolder(const std::wstring& root);
std::wstring RootFolder();

}  // namespace platform::hardware
