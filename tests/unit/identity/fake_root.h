// A throw-away folder laid out like the parts of sysfs and udev's database that the hardware
// backend reads; the backend reads from it while the object lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/hardware.h"
#include "util/text.h"

namespace fs = std::filesystem;

enum class AdapterKind { Loopback, Virtual, PciEthernet, PciWireless };

struct FakeAdapter {
    std::string name;
    int ifindex;
    std::string address;
    AdapterKind kind;
};

class FakeRoot {
public:
    FakeRoot() {
        std::string pattern = (fs::temp_directory_path() / "identity-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_root = pattern;
        }
        platform::hardware::SetRootFolder(Utf8ToWide(m_root.string()));
    }
    ~FakeRoot() {
        platform::hardware::SetRootFolder(L"/");
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    FakeRoot(const FakeRoot&) = delete;
    FakeRoot& operator=(const FakeRoot&) = delete;

    void Write(const std::string& path, const std::string& content) {
        const fs::path file = m_root / path;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
    }
    void Link(const std::string& path, const std::string& target) {
        const fs::path link = m_root / path;
        fs::create_directories(link.parent_path());
        fs::create_symlink(target, link);
    }

    // A block device under /sys/block with the given attribute files (paths relative to its
    // folder) and device number.
    void AddDisk(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& files,
                 const std::string& number = "8:0") {
        Write("sys/block/" + name + "/dev", number + "\n");
        for (const auto& [file, content] : files) {
            Write("sys/block/" + name + "/" + file, content);
        }
    }

    // An interface under /sys/class/net linked to its device folder as the kernel lays it out:
    // virtual ones below devices/virtual, PCI ethernet as a virtio device below a PCI function,
    // wireless directly below a PCI function.
    void AddAdapter(const FakeAdapter& adapter) {
        const std::string slot = "0000:00:" + std::to_string(10 + adapter.ifindex) + ".0";
        std::string folder;
        if (adapter.kind == AdapterKind::Loopback || adapter.kind == AdapterKind::Virtual) {
            folder = "sys/devices/virtual/net/" + adapter.name;
            Write(folder + "/type", adapter.kind == AdapterKind::Loopback ? "772\n" : "1\n");
            Write(folder + "/flags", adapter.kind == AdapterKind::Loopback ? "0x9\n" : "0x1003\n");
        } else if (adapter.kind == AdapterKind::PciEthernet) {
            const std::string virtio = "virtio" + std::to_string(adapter.ifindex);
            const std::string device = "sys/devices/pci0000:00/" + slot + "/" + virtio;
            Link("sys/devices/pci0000:00/" + slot + "/subsystem", "../../../bus/pci");
            Link(device + "/subsystem", "../../../../bus/virtio");
            folder = device + "/net/" + adapter.name;
            Link(folder + "/device", "../../../" + virtio);
            Write(folder + "/type", "1\n");
            Write(folder + "/flags", "0x1003\n");
        } else {
            const std::string device = "sys/devices/pci0000:00/" + slot;
            Link(device + "/subsystem", "../../../bus/pci");
            folder = device + "/net/" + adapter.name;
            Link(folder + "/device", "../../../" + slot);
            Write(folder + "/type", "1\n");
            Write(folder + "/flags", "0x1003\n");
            Write(folder + "/wireless/.keep", "");
        }
        Write(folder + "/ifindex", std::to_string(adapter.ifindex) + "\n");
        Write(folder + "/address", adapter.address + "\n");
        Link("sys/class/net/" + adapter.name, "../../" + folder.substr(4));
    }

private:
    fs::path m_root;
};
