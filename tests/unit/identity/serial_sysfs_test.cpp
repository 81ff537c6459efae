// The disk serial reader over a fake sysfs and udev tree (the Linux hardware backend).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_root.h"
#include "net/identity.h"

namespace {

TEST(DiskSerialReader, FirstSerialOfTheWholeDisksInKernelOrder) {
    FakeRoot root;
    // Never read: loop, ram, zram, device-mapper, md, partitions' look-alikes, MMC boot areas.
    for (const char* name : {"loop0", "ram0", "zram0", "dm-0", "md0", "sr0", "mmcblk0boot0"}) {
        root.AddDisk(name, {{"serial", "OTHER\n"}});
    }
    root.AddDisk("sdaa", {{"device/vpd_pg80", std::string("\0\x80\0\x06  AA  ", 10)}});
    root.AddDisk("sdz", {{"device/vpd_pg80", std::string("\0\x80\0\x04ZZZZ", 8)}});
    root.AddDisk("sdb", {}, "8:16");
    root.SetProperty("sdb", "ID_SERIAL", "Long_Name_B 1");
    root.SetProperty("sdb", "ID_SERIAL_SHORT", "B 1");
    root.AddDisk("sda", {});  // no serial anywhere: skipped
    root.AddDisk("vda", {{"serial", "VIRT A\n"}});
    root.AddDisk("nvme1n1", {{"device/serial", "NVME1        \n"}});
    root.AddDisk("nvme0n2", {{"device/serial", "NVME0-2\n"}});
    root.AddDisk("nvme0n1", {{"device/serial", "NVME0-1\n"}, {"serial", ""}});
    root.AddDisk("mmcblk0", {{"device/serial", "0x1234abcd\n"}});
    root.AddDisk("hda", {{"serial", "HDA\n"}});

    EXPECT_EQ(platform::hardware::DiskSerials(),
              (std::vector<std::wstring>{L"B 1", L"ZZZZ", L"  AA  ", L"VIRT A", L"NVME0-1",
                                         L"NVME0-2", L"NVME1        ", L"HDA", L"0x1234abcd"}));
    CDiskSerialReader reader;
    std::wstring serial;
    ASSERT_TRUE(reader.ReadFirstSerial(serial));
    EXPECT_EQ(serial, L"B1");
}

TEST(DiskSerialReader, DisksThatComeAndGoNeverCount) {
    const struct {
        const char* title;
        std::function<void(FakeRoot&)> plant;
        std::vector<std::wstring> serials;
    } cases[] = {
        {"a removable disk before the internal one",
         [](FakeRoot& root) {
             root.AddDisk("sda", {{"removable", "1\n"}, {"device/serial", "CARD\n"}});
             root.AddDisk("sdb", {{"removable", "0\n"}, {"device/serial", "INTERNAL\n"}});
         },
         {L"INTERNAL"}},
        {"a USB disk that is not marked removable",
         [](FakeRoot& root) {
             root.AddUsbDisk("sda", "STICK");
             root.AddDisk("nvme0n1", {{"removable", "0\n"}, {"device/serial", "NVME\n"}});
         },
         {L"NVME"}},
        {"a USB disk's udev serial is not asked for",
         [](FakeRoot& root) {
             root.AddUsbDisk("sda", "");
             root.SetProperty("sda", "ID_SERIAL_SHORT", "STICK");
             root.AddDisk("vda", {{"serial", "VIRT\n"}});
         },
         {L"VIRT"}},
        {"only disks that come and go",
         [](FakeRoot& root) {
             root.AddUsbDisk("sdb", "STICK");
             root.AddDisk("mmcblk0", {{"removable", "1\n"}, {"device/serial", "0x1\n"}});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        FakeRoot root;
        c.plant(root);
        EXPECT_EQ(platform::hardware::DiskSerials(), c.serials);
    }
}

TEST(DiskSerialReader, UdevSerialWithoutALineBreak) {
    FakeRoot root;
    root.AddDisk("sda", {});
    root.SetProperty("sda", "ID_SERIAL_SHORT", "S1\nE:OTHER=1");
    EXPECT_EQ(platform::hardware::DiskSerials(), std::vector<std::wstring>{L"S1"});
}

TEST(DiskSerialReader, LongSerialIsCutAndNoDiskGivesNone) {
    CDiskSerialReader none;
    std::wstring serial = L"left over";
    {
        FakeRoot root;
        EXPECT_FALSE(none.ReadFirstSerial(serial));
        EXPECT_EQ(serial, L"");

        root.AddDisk("vda", {{"serial", std::string(40, 'a') + " " + std::string(40, 'b')}});
        CDiskSerialReader reader;
        ASSERT_TRUE(reader.ReadFirstSerial(serial));
        EXPECT_EQ(serial, std::wstring(40, L'a') + std::wstring(23, L'b'));
    }
}

}  // namespace
