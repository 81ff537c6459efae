// Port: the hardware facts that machine identity is made from. The Linux backend lives in
// platform/gtk/hardware_linux.cpp and reads the kernel's published device data below a root
// folder ("/" unless set otherwise), so tests can point it at a tree of their own.
#pragma once

#include <cstdint>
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

// Serial numbers of the whole disks in the kernel's order, as the kernel or udev publishes them
// (line ends removed, otherwise untouched). Disks that publish no serial are left out.
std::vector<std::wstring> DiskSerials();

// One network adapter.
struct Adapter {
    std::wstring m_strName;
    uint8_t m_address[8] = {};  // hardware address, zero past its length
    uint32_t m_nAddressLength = 0;
    bool m_bOnPci = false;     // its device sits on the PCI bus, directly or below a PCI device
    bool m_bEthernet = false;  // ethernet type and not wireless
};

// The network adapters in interface-index order, without loopback adapters.
std::vector<Adapter> Adapters();

// Folder that stands for "/" when the backend reads device data; "/" by default.
void SetRootFolder(const std::wstring& root);
std::wstring RootFolder();

}  // namespace platform::hardware
