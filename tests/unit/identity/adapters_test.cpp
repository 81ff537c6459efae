/*
 * Tests how a machine identifier is derived from the network adapters. The adapter tests build a
 * fake sysfs tree, from which the hardware backend lists the adapters; GetMacAddress picks one and
 * writes its address as upper-case hex without colons, and ComputeAdapterId digests that text. The
 * FakeRoot must exist before these calls and stay alive through them, because its constructor
 * points the backend at the tree and its destructor points it back to /.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_root.h"
#include "net/identity.h"

namespace {

// The digest of zero bytes, which is also what ComputeAdapterId yields when no MAC address is
// found.
const wchar_t kEmptyDigest[] = L"d41d8cd98f00b204e9800998ecf8427e";

struct AdapterCase {
    const char* title;
    std::vector<FakeAdapter> adapters;
    std::wstring mac;  // empty: no MAC text
};

TEST(MacAddress, ChoosesTheFirstPciEthernetAdapterElseTheFirstAdapter) {
    using K = AdapterKind;
    // The order of preference is the first PCI ethernet adapter by interface index, then the first
    // with a lasting address, then the first of all, with the loopback left out. With ifb0 at
    // index 2 (assign type 1), veth0 at 3 (type 2) and usb0 at 4 (type 0), none is on PCI and just
    // type 0 lasts, so usb0 is chosen despite its index.
    const AdapterCase cases[] = {
        {"virtual adapter listed before a PCI ethernet one",
         {{"lo", 1, "00:00:00:00:00:00", K::Loopback},
          {"ifb0", 2, "2e:72:b1:66:34:ba", K::Virtual},
          {"eth0", 4, "02:fc:00:00:00:01", K::PciEthernet}},
         L"02FC00000001"},
        {"two physical adapters: the first by interface index, not by name",
         {{"zeth", 2, "0a:00:00:00:00:02", K::PciEthernet},
          {"aeth", 3, "0a:00:00:00:00:03", K::PciEthernet}},
         L"0A0000000002"},
        {"a wireless PCI adapter before a PCI ethernet one",
         {{"wlan0", 2, "5c:51:4f:aa:bb:cc", K::PciWireless},
          {"eth1", 3, "00:1b:21:de:ad:01", K::PciEthernet}},
         L"001B21DEAD01"},
        {"only a wireless PCI adapter and a virtual one",
         {{"wlan0", 3, "5c:51:4f:aa:bb:cc", K::PciWireless},
          {"dummy0", 2, "ee:00:00:00:00:01", K::Virtual}},
         L"EE0000000001"},
        {"only virtual adapters",
         {{"lo", 1, "00:00:00:00:00:00", K::Loopback},
          {"ifb1", 3, "76:35:81:55:00:03", K::Virtual},
          {"ifb0", 2, "2e:72:b1:66:34:ba", K::Virtual}},
         L"2E72B16634BA"},
        {"a USB ethernet adapter before a PCI one",
         {{"usb0", 2, "00:0e:c6:00:00:02", K::UsbEthernet, 0},
          {"eth0", 3, "00:1b:21:00:00:03", K::PciFunction, 0}},
         L"001B21000003"},
        {"a PCI ethernet controller without virtio",
         {{"ifb0", 2, "2e:72:b1:66:34:ba", K::Virtual, 1},
          {"enp3s0", 3, "00:1b:21:00:00:03", K::PciFunction, 0}},
         L"001B21000003"},
        // Failing a physical adapter, an address that survives a boot.
        {"random addresses before a USB adapter's own",
         {{"ifb0", 2, "2e:72:b1:66:34:ba", K::Virtual, 1},
          {"veth0", 3, "76:35:81:55:00:03", K::Virtual, 2},
          {"usb0", 4, "00:0e:c6:00:00:04", K::UsbEthernet, 0}},
         L"000EC6000004"},
        {"an address set on purpose counts as lasting",
         {{"veth0", 2, "76:35:81:55:00:02", K::Virtual, 1},
          {"br0", 3, "02:42:ac:11:00:03", K::Virtual, 3}},
         L"0242AC110003"},
        {"only random addresses: the first adapter",
         {{"veth1", 3, "76:35:81:55:00:03", K::Virtual, 1},
          {"veth0", 2, "76:35:81:55:00:02", K::Virtual, 1}},
         L"763581550002"},
        {"only the loopback", {{"lo", 1, "00:00:00:00:00:00", K::Loopback}}, L""},
        {"no adapter folder at all", {}, L""},
    };
    for (const AdapterCase& c : cases) {
        SCOPED_TRACE(c.title);
        FakeRoot root;
        for (const FakeAdapter& adapter : c.adapters) {
            root.AddAdapter(adapter);
        }
        // Filled beforehand so that a lookup without a result must be seen to clear the text.
        std::wstring mac = L"left over";
        EXPECT_EQ(GetMacAddress(mac), !c.mac.empty());
        EXPECT_EQ(mac, c.mac);
        EXPECT_EQ(ComputeAdapterId(), IdentifierOf(c.mac));
    }
}

TEST(MacAddress, AdapterFactsFromTheTree) {
    FakeRoot root;
    root.AddAdapter({"wlan0", 3, "5c:51:4f:aa:bb:cc", AdapterKind::PciWireless});
    root.AddAdapter({"eth0", 2, "02:FC:00:00:00:01", AdapterKind::PciEthernet});
    root.AddAdapter({"ifb0", 4, "2e:72:b1", AdapterKind::Virtual});
    // A plain file among the interface links, as the bonding driver puts there; it must not be
    // counted as an adapter.
    root.Write("sys/class/net/bonding_masters", "\n");

    const auto adapters = platform::hardware::Adapters();
    // The list comes back by interface index, not in the order added: eth0 has 2, wlan0 3, ifb0 4.
    // ASSERT stops the test here, since indexing a shorter list would be undefined.
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].m_strName, L"eth0");
    EXPECT_TRUE(adapters[0].m_bOnPci && adapters[0].m_bEthernet);
    EXPECT_EQ(adapters[0].m_nAddressLength, 6u);
    EXPECT_EQ(adapters[0].m_address[1], 0xfc);
    EXPECT_EQ(adapters[1].m_strName, L"wlan0");
    EXPECT_TRUE(adapters[1].m_bOnPci);
    EXPECT_FALSE(adapters[1].m_bEthernet);
    EXPECT_EQ(adapters[2].m_strName, L"ifb0");
    EXPECT_FALSE(adapters[2].m_bOnPci);
    EXPECT_TRUE(adapters[2].m_bEthernet);
    EXPECT_EQ(adapters[2].m_nAddressLength, 3u);
}

TEST(MacAddress, TheNearestBusDecidesAndTheAddressKindIsRead) {
    FakeRoot root;
    // The last number is the assign type: 0 and 3 count as a permanent address, 2 does not, and
    // ifb0 gets no such file.
    root.AddAdapter({"usb0", 2, "00:0e:c6:00:00:02", AdapterKind::UsbEthernet, 0});
    root.AddAdapter({"enp3s0", 3, "00:1b:21:00:00:03", AdapterKind::PciFunction, 3});
    root.AddAdapter({"eth0", 4, "02:fc:00:00:00:04", AdapterKind::PciEthernet, 2});
    root.AddAdapter({"ifb0", 5, "2e:72:b1:66:34:ba", AdapterKind::Virtual});

    const auto adapters = platform::hardware::Adapters();
    ASSERT_EQ(adapters.size(), 4u);
    // A USB adapter is not on PCI, though its host controller is.
    EXPECT_FALSE(adapters[0].m_bOnPci);
    EXPECT_TRUE(adapters[0].m_bEthernet);
    EXPECT_TRUE(adapters[0].m_bPermanentAddress);
    EXPECT_TRUE(adapters[1].m_bOnPci);
    EXPECT_TRUE(adapters[1].m_bPermanentAddress);
    // A virtio adapter counts by the PCI function that carries it.
    EXPECT_TRUE(adapters[2].m_bOnPci);
    EXPECT_FALSE(adapters[2].m_bPermanentAddress);
    EXPECT_FALSE(adapters[3].m_bOnPci);
    EXPECT_FALSE(adapters[3].m_bPermanentAddress);  // no addr_assign_type at all
}

TEST(Identifiers, DigestOfTheSystemCodePageBytes) {
    EXPECT_EQ(IdentifierOf(L""), kEmptyDigest);
    // These three characters are the same single bytes in any ASCII-compatible code page, so the
    // digest does not hang on the system's setting.
    EXPECT_EQ(IdentifierOf(L"abc"), L"900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
