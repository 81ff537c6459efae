/*
 * Checks how disk serials are decoded, collected and chosen. The helper tests feed raw identify
 * words, hex text and media data straight to the decoding functions. The reader tests plant disks
 * in a FakeRoot, then compare the full list from DiskSerials or the one serial that
 * CDiskSerialReader picks. DiskSerials keeps spaces inside and around a serial, while the reader
 * drops them, so the two give different texts for the same disk.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_root.h"
#include "net/identity.h"

namespace {

// Ten identify words from 20 bytes, the first byte of each pair as the high byte.
void WordsOf(const std::string& bytes, uint16_t (&words)[10]) {
    // Short fields are filled with zero bytes to the full 20, so every index below is valid.
    std::string padded = bytes;
    padded.resize(20, '\0');
    for (int i = 0; i < 10; ++i) {
        // The casts to uint8_t keep a byte above 0x7F from being sign-extended into the other half
        // of the word. "AB" becomes 0x4142.
        words[i] = uint16_t(uint8_t(padded[2 * i]) << 8 | uint8_t(padded[2 * i + 1]));
    }
}

TEST(SerialHelpers, FromIdentify) {
    const struct {
        std::string field;
        const wchar_t* serial;
    } cases[] = {
        {"  WD-WCAV1234 ", L"WD-WCAV1234"},
        {"AB CD", L"ABCD"},
        {"    S2R5NX0H123456 A", L"S2R5NX0H123456A"},
        {std::string("AB\0CD", 5), L"AB"},  // a zero byte ends the text
        {std::string("A\0BCD", 5), L"A"},   // also a low byte
        {"", L""},
        {"                    ", L""},
    };
    for (const auto& c : cases) {
        uint16_t words[10];
        WordsOf(c.field, words);
        EXPECT_EQ(SerialFromIdentify(words), c.serial) << "field '" << c.field << "'";
    }
}

// Each group of four digits holds two characters in swapped order. "39574444" gives the bytes 39
// 57 44 44, read as 57 39 44 44, which is "W9DD". In "4z41" the bad digit makes 0x40, so the
// result is "A@".
TEST(SerialHelpers, FromHexText) {
    const struct {
        std::string text;
        std::wstring serial;
    } cases[] = {
        {"39574444", L"W9DD"},
        {"6162", L"ba"},     // second pair of the group first; lower-case digits
        {"4A4b", L"KJ"},     // either case
        {"20410000", L"A"},  // spaces and zero bytes are dropped
        {"zz41", L"A"},      // a character that is no digit counts as 0
        {"4z41", L"A@"},
        {"3957444", L"W9@D"},  // past the end counts as 0
        {"", L""},
        {std::string(200, '4'), std::wstring(63, L'D')},  // cut to 63 characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialFromHexText(c.text), c.serial) << "text '" << c.text << "'";
    }
}

// Positions 0, 4, 8 and so on are read. In " ... X..Y" these hold a space, a space and Y; the X
// stands at 5 and is passed over.
TEST(SerialHelpers, FromMediaData) {
    const struct {
        std::string text;
        std::wstring serial;
    } cases[] = {
        // Only every fourth character counts; a space there is dropped.
        {"A...B...C", L"ABC"},
        {" ... X..Y", L"Y"},
        {"AB", L"A"},
        {"", L""},
        {std::string(400, 'Z'), std::wstring(63, L'Z')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialFromMediaData(c.text), c.serial) << "text '" << c.text << "'";
    }
}

TEST(DiskSerialReader, TableDropsSpacesCutsAndHoldsThirtyTwoEntries) {
    CDiskSerialReader reader;
    EXPECT_FALSE(reader.AddSerial(L"   "));
    EXPECT_TRUE(reader.AddSerial(L" AB CD "));
    EXPECT_TRUE(reader.AddSerial(std::wstring(70, L'x')));
    // Two entries are in already, as the blank text took none, so these thirty fill the table to
    // 32.
    for (int i = 2; i < 32; ++i) {
        EXPECT_TRUE(reader.AddSerial(L"S" + std::to_wstring(i)));
    }
    EXPECT_FALSE(reader.AddSerial(L"S32"));
    EXPECT_EQ(reader.GetFoundCount(), 32);
}

TEST(DiskSerialReader, FirstSerialOfTheWholeDisksInKernelOrder) {
    FakeRoot root;
    // Never read: loop, ram, zram, device-mapper, md, partitions' look-alikes, MMC boot areas.
    for (const char* name : {"loop0", "ram0", "zram0", "dm-0", "md0", "sr0", "mmcblk0boot0"}) {
        root.AddDisk(name, {{"serial", "OTHER\n"}});
    }
    // The page starts with four bytes, the last two being the length of the serial: 6 here, spaces
    // included. The explicit size of 10 is needed because the literal contains zero bytes.
    root.AddDisk("sdaa", {{"device/vpd_pg80", std::string("\0\x80\0\x06  AA  ", 10)}});
    root.AddDisk("sdz", {{"device/vpd_pg80", std::string("\0\x80\0\x04ZZZZ", 8)}});
    root.AddDisk("sdb", {}, "8:16");
    root.SetProperty("sdb", "ID_SERIAL", "Long_Name_B 1");
    // The short property wins over ID_SERIAL, which is set as well to show the preference.
    root.SetProperty("sdb", "ID_SERIAL_SHORT", "B 1");
    root.AddDisk("sda", {});  // no serial anywhere: skipped
    root.AddDisk("vda", {{"serial", "VIRT A\n"}});
    root.AddDisk("nvme1n1", {{"device/serial", "NVME1        \n"}});
    root.AddDisk("nvme0n2", {{"device/serial", "NVME0-2\n"}});
    root.AddDisk("nvme0n1", {{"device/serial", "NVME0-1\n"}, {"serial", ""}});
    root.AddDisk("mmcblk0", {{"device/serial", "0x1234abcd\n"}});
    root.AddDisk("hda", {{"serial", "HDA\n"}});

    // Disks are planted out of order on purpose. Shorter names come first within a family, so sdz
    // precedes sdaa, where plain text order would reverse them.
    EXPECT_EQ(platform::hardware::DiskSerials(),
              (std::vector<std::wstring>{L"B 1", L"ZZZZ", L"  AA  ", L"VIRT A", L"NVME0-1",
                                         L"NVME0-2", L"NVME1        ", L"HDA", L"0x1234abcd"}));
    CDiskSerialReader reader;
    std::wstring serial;
    ASSERT_TRUE(reader.ReadFirstSerial(serial));
    // The reader takes the first list entry, "B 1", and drops its space.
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
    // Each case gets its own FakeRoot, so no disk planted by one case is seen by the next.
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
    // The value carries a line break followed by another property line; only the part before the
    // break belongs to the serial.
    root.SetProperty("sda", "ID_SERIAL_SHORT", "S1\nE:OTHER=1");
    EXPECT_EQ(platform::hardware::DiskSerials(), std::vector<std::wstring>{L"S1"});
}

TEST(DiskSerialReader, LongSerialIsCutAndNoDiskGivesNone) {
    CDiskSerialReader none;
    std::wstring serial = L"left over";
    {
        FakeRoot root;
        // With no disk the call fails and also empties the text left in the output.
        EXPECT_FALSE(none.ReadFirstSerial(serial));
        EXPECT_EQ(serial, L"");

        root.AddDisk("vda", {{"serial", std::string(40, 'a') + " " + std::string(40, 'b')}});
        CDiskSerialReader reader;
        ASSERT_TRUE(reader.ReadFirstSerial(serial));
        // Spaces are dropped before the cut to 63 characters: 40 + 23 = 63. Cutting first would
        // leave only 22 of the second letter.
        EXPECT_EQ(serial, std::wstring(40, L'a') + std::wstring(23, L'b'));
    }
}

}  // namespace
