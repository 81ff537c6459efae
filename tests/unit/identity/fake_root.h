// A throw-away folder laid out like the parts of sysfs that the hardware backend reads, and udev
// properties of its own; the backend reads from them while the object lives.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/hardware.h"
#include "util/text.h"

namespace fs = std::filesystem;

// PciEthernet is a virtio device below a PCI function, PciFunction an ethernet controller that
// is the PCI function itself, UsbEthernet an adapter on a USB port of a PCI host controller.
enum class AdapterKind { Loopback, Virtual, PciEthernet, PciWireless, PciFunction, UsbEthernet };

struct FakeAdapter {
    std::string name;
    int ifindex;
    std::string address;
    AdapterKind kind;
    int assignType = -1;  // addr_assign_type, -1 for no such file
};

class FakeRoot {
public:
    FakeRoot() {
        std::string pattern = (fs::temp_directory_path() / "identity-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_root = pattern;
        }
        platform::hardware::SetRootFolder(Utf8ToWide(m_root.string()));
        platform::hardware::SetDevicePropertyReader(
            [properties = m_properties](const std::string& block, const std::string& key) {
                const auto found = properties->find({block, key});
                return found != properties->end() ? found->second : std::string();
            });
    }
    ~FakeRoot() {
        platform::hardware::SetDevicePropertyReader(nullptr);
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

    // A udev property of a block device.
    void SetProperty(const std::string& block, const std::string& key, const std::string& value) {
        (*m_properties)[{block, key}] = value;
    }

    // A SCSI disk on a USB port, laid out as the kernel does: /sys/block/<name> links to the
    // block folder below the USB interface, the SCSI host and the SCSI device.
    void AddUsbDisk(const std::string& name, const std::string& serial) {
        const std::string pci = "sys/devices/pci0000:00/0000:00:14.0";
        const std::string usb = pci + "/usb2/2-1";
        const std::string scsi = usb + "/2-1:1.0/host6/target6:0:0/6:0:0:0";
        Link(pci + "/subsystem", "../../../bus/pci");
        Link(usb + "/subsystem", "../../../../../bus/usb");
        Link(usb + "/2-1:1.0/subsystem", "../../../../../../bus/usb");
        Link(scsi + "/subsystem", "../../../../../../../../../bus/scsi");
        Write(scsi + "/block/" + name + "/dev", "8:16\n");
        Write(scsi + "/block/" + name + "/removable", "0\n");
        Write(scsi + "/vpd_pg80", std::string("\0\x80\0", 3) + char(serial.size()) + serial);
        Link(scsi + "/block/" + name + "/device", "../../../6:0:0:0");
        Link("sys/block/" + name, "../" + scsi.substr(4) + "/block/" + name);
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
        } else if (adapter.kind == AdapterKind::UsbEthernet) {
            // The host controller is on PCI; the adapter hangs on a USB interface below it.
            const std::string usb = "sys/devices/pci0000:00/" + slot + "/usb1/1-2";
            const std::string interface = usb + "/1-2:1.0";
            Link("sys/devices/pci0000:00/" + slot + "/subsystem", "../../../bus/pci");
            Link(usb + "/subsystem", "../../../../../bus/usb");
            Link(interface + "/subsystem", "../../../../../../bus/usb");
            folder = interface + "/net/" + adapter.name;
            Link(folder + "/device", "../../../1-2:1.0");
            Write(folder + "/type", "1\n");
            Write(folder + "/flags", "0x1003\n");
        } else {
            const std::string device = "sys/devices/pci0000:00/" + slot;
            Link(device + "/subsystem", "../../../bus/pci");
            folder = device + "/net/" + adapter.name;
            Link(folder + "/device", "../../../" + slot);
            Write(folder + "/type", "1\n");
            Write(folder + "/flags", "0x1003\n");
            if (adapter.kind == AdapterKind::PciWireless) {
                Write(folder + "/wireless/.keep", "");
            }
        }
        if (adapter.assignType >= 0) {
            Write(folder + "/addr_assign_type", std::to_string(adapter.assignType) + "\n");
        }
        Write(folder + "/ifindex", std::to_string(adapter.ifindex) + "\n");
        Write(folder + "/address", adapter.address + "\n");
        Link("sys/class/net/" + adapter.name, "../../" + folder.substr(4));
    }

private:
    fs::path m_root;
    std::shared_ptr<std::map<std::pair<std::string, std::string>, std::string>> m_properties =
        std::make_shared<std::map<std::pair<std::string, std::string>, std::string>>();
};
