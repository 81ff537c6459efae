// Hardware facts on Linux: the processor identification instruction on processor 0 through the
// thread's affinity, disk serials from sysfs and libudev, adapters from /sys/class/net.
#include <fcntl.h>
#include <libudev.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "platform/common/processor_pinned.h"
#include "platform/hardware.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace platform::hardware {

namespace {

std::string g_root = "/";

fs::path Under(const char* path) {
    return fs::path(g_root) / path;
}

// Whole content of a small file, at most 4096 bytes; empty when it cannot be read.
std::string ReadSmallFile(const fs::path& path) {
    std::string content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return content;
    }
    char buffer[4096];
    size_t total = 0;
    while (total < sizeof buffer) {
        const ssize_t got = ::read(fd, buffer + total, sizeof buffer - total);
        if (got <= 0) {
            break;
        }
        total += size_t(got);
    }
    ::close(fd);
    content.assign(buffer, total);
    return content;
}

// Text of an attribute file up to its first NUL, without trailing line ends.
std::string ReadAttribute(const fs::path& path) {
    std::string text = ReadSmallFile(path);
    text.resize(std::min(text.size(), text.find('\0')));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

bool ParseLong(const std::string& text, int base, long& value) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, base);
    return end != text.c_str() && (*end == '\0' || *end == '\n');
}

// A processor set sized for the machine, grown when the kernel's set is larger.
class CpuSet {
public:
    ~CpuSet() { Free(); }
    bool ReadCurrent() {
        for (int count = 1024; count <= (1 << 20); count *= 2) {
            Allocate(count);
            if (::sched_getaffinity(0, m_nSize, m_pSet) == 0) {
                return true;
            }
            if (errno != EINVAL) {
                return false;
            }
        }
        return false;
    }
    void OnlyFirst() {
        Allocate(1024);
        CPU_SET_S(0, m_nSize, m_pSet);
    }
    bool Apply() const { return ::sched_setaffinity(0, m_nSize, m_pSet) == 0; }
    int Count() const { return CPU_COUNT_S(m_nSize, m_pSet); }

private:
    void Free() {
        if (m_pSet != nullptr) {
            CPU_FREE(m_pSet);
            m_pSet = nullptr;
        }
    }
    void Allocate(int count) {
        Free();
        m_pSet = CPU_ALLOC(count);
        m_nSize = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(m_nSize, m_pSet);
    }
    cpu_set_t* m_pSet = nullptr;
    size_t m_nSize = 0;
};

// Sort key of a whole disk's name in the kernel's naming order: sd, vd, nvme, hd, mmcblk, each
// by its index (sda..sdz, sdaa..; nvme<controller>n<namespace>; mmcblk<n>). False for every other
// block device: partitions, loop, ram, zram, device-mapper, md, optical drives, and the boot and
// RPMB areas of MMC cards.
using DiskKey = std::tuple<int, unsigned long, unsigned long>;

bool ReadDigits(const std::string& name, size_t& at, unsigned long& value) {
    const size_t start = at;
    value = 0;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - start < 9) {
        value = value * 10 + unsigned(name[at] - '0');
        ++at;
    }
    return at > start;
}

bool WholeDiskKey(const std::string& name, DiskKey& key) {
    struct Lettered {
        const char* prefix;
        int rank;
    };
    for (const Lettered& kind : {Lettered{"sd", 0}, Lettered{"vd", 1}, Lettered{"hd", 3}}) {
        const std::string prefix = kind.prefix;
        if (name.size() > prefix.size() && name.size() <= prefix.size() + 4 &&
            name.compare(0, prefix.size(), prefix) == 0) {
            unsigned long index = 0;  // bijective base 26: a=1, z=26, aa=27
            bool letters = true;
            for (size_t i = prefix.size(); i < name.size(); ++i) {
                letters = letters && name[i] >= 'a' && name[i] <= 'z';
                index = index * 26 + unsigned(name[i] - 'a' + 1);
            }
            if (letters) {
                key = {kind.rank, index, 0};
                return true;
            }
        }
    }
    size_t at = 0;
    unsigned long first = 0, second = 0;
    if (name.rfind("nvme", 0) == 0) {
        at = 4;
        if (ReadDigits(name, at, first) && at < name.size() && name[at] == 'n' &&
            ReadDigits(name, ++at, second) && at == name.size()) {
            key = {2, first, second};
            return true;
        }
        return false;
    }
    if (name.rfind("mmcblk", 0) == 0) {
        at = 6;
        if (ReadDigits(name, at, first) && at == name.size()) {
            key = {4, first, 0};
            return true;
        }
    }
    return false;
}

// The unit serial number page of a SCSI device: 4-byte header (byte 1 is the page code 0x80,
// bytes 2 and 3 the length), then the serial's bytes.
std::string SerialFromUnitPage(const std::string& page) {
    if (page.size() < 4 || uint8_t(page[1]) != 0x80) {
        return {};
    }
    const size_t length = size_t(uint8_t(page[2])) << 8 | uint8_t(page[3]);
    std::string serial = page.substr(4, length);
    serial.resize(std::min(serial.size(), serial.find('\0')));
    return serial;
}

std::mutex g_readerLock;
DevicePropertyReader g_reader;

std::string UdevProperty(const std::string& blockName, const std::string& key) {
    std::string value;
    udev* context = udev_new();
    if (context == nullptr) {
        return value;
    }
    udev_device* device =
        udev_device_new_from_subsystem_sysname(context, "block", blockName.c_str());
    if (device != nullptr) {
        if (const char* found = udev_device_get_property_value(device, key.c_str())) {
            value = found;
        }
        udev_device_unref(device);
    }
    udev_unref(context);
    return value;
}

std::string DeviceProperty(const std::string& blockName, const std::string& key) {
    DevicePropertyReader reader;
    {
        std::lock_guard<std::mutex> lock(g_readerLock);
        reader = g_reader;
    }
    if (reader) {
        return reader(blockName, key);
    }
    // libudev knows only the machine's own devices, never those of a tree set up for tests.
    return g_root == "/" ? UdevProperty(blockName, key) : std::string();
}

std::string SerialFromUdev(const fs::path& disk) {
    std::string serial = DeviceProperty(disk.filename().string(), "ID_SERIAL_SHORT");
    const size_t end = serial.find_first_of("\r\n");
    serial.resize(std::min(serial.size(), end));
    return serial;
}

std::string DiskSerial(const fs::path& disk) {
    for (const char* file : {"serial", "device/serial"}) {
        std::string serial = ReadAttribute(disk / file);
        if (!serial.empty()) {
            return serial;
        }
    }
    std::string serial = SerialFromUnitPage(ReadSmallFile(disk / "device/vpd_pg80"));
    if (!serial.empty()) {
        return serial;
    }
    return SerialFromUdev(disk);
}

// The buses that a device folder and the folders above it hang on, nearest first ("pci",
// "usb", "virtio", "scsi", ...). Folders that belong to a class, not a bus, are passed over.
std::vector<std::string> BusesAbove(const fs::path& device) {
    std::vector<std::string> buses;
    std::error_code error;
    fs::path folder = fs::canonical(device, error);
    if (error) {
        return buses;
    }
    const fs::path devices = fs::weakly_canonical(Under("sys/devices"), error);
    while (!error && folder.has_relative_path() && folder != devices) {
        const fs::path subsystem = fs::read_symlink(folder / "subsystem", error);
        if (!error && subsystem.parent_path().filename() == "bus") {
            buses.push_back(subsystem.filename().string());
        }
        error.clear();
        const fs::path parent = folder.parent_path();
        if (parent == folder) {
            break;
        }
        folder = parent;
    }
    return buses;
}

// True when the nearest bus of the device is PCI. A virtio device is the PCI function that
// carries it, as far as the bus goes; a USB adapter is not on PCI, though its host controller is.
bool OnPciBus(const fs::path& device) {
    for (const std::string& bus : BusesAbove(device)) {
        if (bus != "virtio") {
            return bus == "pci";
        }
    }
    return false;
}

// A disk that may leave the machine: marked removable, or attached through USB.
bool Removable(const fs::path& disk) {
    if (ReadAttribute(disk / "removable") == "1") {
        return true;
    }
    const std::vector<std::string> buses = BusesAbove(disk);
    return std::find(buses.begin(), buses.end(), "usb") != buses.end();
}

// "xx:xx:..." as the kernel writes hardware addresses; stops at the first malformed byte.
void ParseAddress(const std::string& text, Adapter& adapter) {
    size_t at = 0;
    while (adapter.m_nAddressLength < sizeof adapter.m_address && at + 2 <= text.size()) {
        const int high = HexDigitValue(text[at]), low = HexDigitValue(text[at + 1]);
        if (high < 0 || low < 0) {
            break;
        }
        adapter.m_address[adapter.m_nAddressLength++] = uint8_t(high << 4 | low);
        at += 2;
        if (at >= text.size() || text[at] != ':') {
            break;
        }
        ++at;
    }
}

constexpr long kTypeEthernet = 1;
constexpr long kTypeLoopback = 772;
constexpr long kFlagLoopback = 0x8;
// addr_assign_type: the device's own address, or one set on purpose (1 is random, 2 stolen
// from another device).
constexpr long kAddressPermanent = 0;
constexpr long kAddressSet = 3;

}  // namespace

bool IsAffinityLimited() {
    CpuSet allowed;
    if (!allowed.ReadCurrent()) {
        return false;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 && allowed.Count() < online;
}

bool IdentifyOnFirstProcessor(ProcessorId& out) {
    CpuSet saved;
    return IdentifyPinned(
        [&saved] {
            CpuSet first;
            first.OnlyFirst();
            return saved.ReadCurrent() && first.Apply();
        },
        [] { ::sched_yield(); }, [&saved] { saved.Apply(); }, out);
}

std::vector<std::wstring> DiskSerials() {
    std::vector<std::pair<DiskKey, fs::path>> disks;
    std::error_code error;
    for (fs::directory_iterator it(Under("sys/block"), error), end; !error && it != end;
         it.increment(error)) {
        DiskKey key;
        if (WholeDiskKey(it->path().filename().string(), key)) {
            disks.emplace_back(key, it->path());
        }
    }
    std::sort(disks.begin(), disks.end());
    std::vector<std::wstring> serials;
    for (const auto& disk : disks) {
        if (Removable(disk.second)) {
            continue;
        }
        const std::string serial = DiskSerial(disk.second);
        if (!serial.empty()) {
            serials.push_back(Utf8ToWide(serial));
        }
    }
    return serials;
}

std::vector<Adapter> Adapters() {
    std::vector<std::pair<long, Adapter>> found;
    std::error_code error;
    for (fs::directory_iterator it(Under("sys/class/net"), error), end; !error && it != end;
         it.increment(error)) {
        const fs::path folder = it->path();
        long type = 0, flags = 0, index = 0;
        if (!ParseLong(ReadAttribute(folder / "type"), 10, type)) {
            continue;  // not an interface folder (for example the bonding_masters file)
        }
        if (!ParseLong(ReadAttribute(folder / "ifindex"), 10, index)) {
            index = 0x7fffffff;
        }
        ParseLong(ReadAttribute(folder / "flags"), 16, flags);
        if (type == kTypeLoopback || (flags & kFlagLoopback) != 0) {
            continue;
        }
        Adapter adapter;
        adapter.m_strName = Utf8ToWide(folder.filename().string());
        ParseAddress(ReadAttribute(folder / "address"), adapter);
        std::error_code probe;
        const bool wireless =
            fs::exists(folder / "wireless", probe) || fs::exists(folder / "phy80211", probe);
        adapter.m_bEthernet = type == kTypeEthernet && !wireless;
        adapter.m_bOnPci = OnPciBus(folder / "device");
        long assigned = -1;
        adapter.m_bPermanentAddress =
            ParseLong(ReadAttribute(folder / "addr_assign_type"), 10, assigned) &&
            (assigned == kAddressPermanent || assigned == kAddressSet);
        found.emplace_back(index, adapter);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.m_strName < b.second.m_strName;
    });
    std::vector<Adapter> adapters;
    for (auto& entry : found) {
        adapters.push_back(entry.second);
    }
    return adapters;
}

void SetDevicePropertyReader(DevicePropertyReader reader) {
    std::lock_guard<std::mutex> lock(g_readerLock);
    g_reader = std::move(reader);
}

void SetRootFolder(const std::wstring& root) {
    g_root = root.empty() ? "/" : WideToUtf8(root);
}

std::wstring RootFolder() {
    return Utf8ToWide(g_root);
}

}  // namespace platform::hardware
