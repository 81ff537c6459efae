// The Windows hardware backend, and machine identity over it, under Wine or on Windows.
#include <windows.h>
// (after windows.h, which it needs)
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <cpuid.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "net/identity.h"
#include "platform/hardware.h"
#include "platform/win32/disk_serial_win32.h"

namespace {

using platform::hardware::ProcessorId;

// Windows has no call that just reads a thread's affinity mask, but setting one returns the
// previous mask. So the thread is pinned to processor 0 for a moment and then put back.
DWORD_PTR ThreadMask() {
    const DWORD_PTR mine = SetThreadAffinityMask(GetCurrentThread(), 1);
    SetThreadAffinityMask(GetCurrentThread(), mine);
    return mine;
}

TEST(HardwareOnWindows, ProcessorZeroIsAskedFromAnyThreadAndTheMaskComesBack) {
    // A run held to other processors (taskset, a container's cpuset) cannot ask processor 0.
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    if ((process & 1) == 0) {
        GTEST_SKIP() << "processor 0 is not this process's";
    }
    // What processor 0 itself says, from a thread pinned there.
    unsigned expected[4] = {};
    std::thread([&] {
        SetThreadAffinityMask(GetCurrentThread(), 1);
        Sleep(0);
        __get_cpuid(1, &expected[0], &expected[1], &expected[2], &expected[3]);
    }).join();

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const DWORD_PTR last = DWORD_PTR{1} << (info.dwNumberOfProcessors - 1);
    ProcessorId id;
    DWORD_PTR before = 0;
    DWORD_PTR after = 0;
    bool ok = false;
    std::thread([&] {
        SetThreadAffinityMask(GetCurrentThread(), last | 1);
        before = ThreadMask();
        ok = platform::hardware::IdentifyOnFirstProcessor(id);
        after = ThreadMask();
    }).join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(after, before);
    EXPECT_EQ(id.m_nEax, expected[0]);
    EXPECT_EQ(id.m_nEbx >> 24, expected[1] >> 24);  // the initial APIC id names the processor
    EXPECT_EQ(id.m_nEdx, expected[3]);
}

TEST(HardwareOnWindows, AffinityLimitFollowsTheThreadsOwnMask) {
    // The test may itself run on a share of the processors (taskset, a container's cpuset).
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    const bool startsLimited = (process & system) != system;
    bool whole = !startsLimited;
    bool pinned = false;
    bool onFirst = false;
    std::thread([&] {
        whole = platform::hardware::IsAffinityLimited();
        onFirst = SetThreadAffinityMask(GetCurrentThread(), 1) != 0;
        pinned = platform::hardware::IsAffinityLimited();
    }).join();
    EXPECT_EQ(whole, startsLimited);
    EXPECT_EQ(pinned, onFirst ? system != 1 : startsLimited);
}

// The adapters as the system lists them, in its order; the first one's device instance written
// where the system keeps it: PCI in any case counts, another bus or no instance does not.
TEST(HardwareOnWindows, AdaptersComeInTheSystemsOrderAndArePciByTheirDeviceInstance) {
    ULONG size = 0;
    if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW) {
        GTEST_SKIP() << "the system lists no adapter";
    }
    std::vector<BYTE> buffer(size);
    auto* listed = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    ASSERT_EQ(GetAdaptersInfo(listed, &size), static_cast<DWORD>(NO_ERROR));
    std::vector<platform::hardware::Adapter> adapters = platform::hardware::Adapters();
    std::size_t n = 0;
    for (const IP_ADAPTER_INFO* a = listed; a != nullptr; a = a->Next, ++n) {
        ASSERT_LT(n, adapters.size());
        EXPECT_EQ(adapters[n].m_nAddressLength, std::min<UINT>(a->AddressLength, 8));
        EXPECT_EQ(std::memcmp(adapters[n].m_address, a->Address, adapters[n].m_nAddressLength), 0);
        EXPECT_EQ(adapters[n].m_bEthernet, a->Type == MIB_IF_TYPE_ETHERNET);
    }
    EXPECT_EQ(adapters.size(), n);

    std::wstring key =
        L"System\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
    for (const char* c = listed->AdapterName; *c != '\0'; ++c) {
        key += static_cast<wchar_t>(*c);  // a GUID's text
    }
    key += L"\\Connection";
    HKEY connection = nullptr;
    DWORD made = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                              nullptr, &connection, &made),
              ERROR_SUCCESS);
    wchar_t before[513] = {};
    DWORD beforeSize = 1024;
    DWORD beforeType = 0;
    const bool had =
        RegQueryValueExW(connection, L"PnpInstanceID", nullptr, &beforeType,
                         reinterpret_cast<BYTE*>(before), &beforeSize) == ERROR_SUCCESS;
    struct Case {
        const wchar_t* instance;  // null: no such value
        bool pci;
    };
    const Case cases[] = {
        {L"PCI\\VEN_8086&DEV_100E&SUBSYS_001E8086&REV_02\\3&267A616A&0&18", true},
        {L"pci\\ven_1af4&dev_1000", true},
        {L"USB\\VID_0B95&PID_1790\\000000000002D1", false},
        {L"ROOT\\NET\\0000", false},
        {L"PC", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.instance ? c.instance : L"(none)"));
        if (c.instance) {
            const std::wstring value = c.instance;
            ASSERT_EQ(RegSetValueExW(connection, L"PnpInstanceID", 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS);
        } else {
            RegDeleteValueW(connection, L"PnpInstanceID");
        }
        adapters = platform::hardware::Adapters();
        ASSERT_FALSE(adapters.empty());
        EXPECT_EQ(adapters[0].m_bOnPci, c.pci);
    }
    if (had) {
        RegSetValueExW(connection, L"PnpInstanceID", 0, beforeType,
                       reinterpret_cast<const BYTE*>(before), beforeSize);
    }
    RegCloseKey(connection);
    if (made == REG_CREATED_NEW_KEY) {
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
    }
}

TEST(HardwareOnWindows, AdaptersAndIdentity) {
    for (const auto& adapter : platform::hardware::Adapters()) {
        SCOPED_TRACE(testing::PrintToString(adapter.m_strName));
        EXPECT_LE(adapter.m_nAddressLength, 8u);
        // Position 0 means the name begins with the word; finding it further on is allowed.
        EXPECT_NE(adapter.m_strName.find(L"Loopback"), 0u);
        // Unused bytes must be zero, so that comparing or hashing the whole array gives a stable
        // result.
        for (std::size_t i = adapter.m_nAddressLength; i < 8; ++i) {
            EXPECT_EQ(adapter.m_address[i], 0);
        }
    }
    // The identity is made from whatever this machine gave: 32 lower-case hexadecimal digits,
    // the same twice.
    const std::wstring id = ComputeHardwareId();
    ASSERT_EQ(id.size(), 32u);
    for (wchar_t c : id) {
        EXPECT_TRUE(std::iswdigit(c) || (c >= L'a' && c <= L'f'));
    }
    EXPECT_EQ(ComputeHardwareId(), id);
    std::wstring mac;
    if (GetMacAddress(mac)) {
        EXPECT_EQ(mac.size(), 12u);
    }
}

// The disk serial readers over stand-in drives and controllers: Wine has neither SMART nor
// SCSI miniports. The stand-ins answer only requests laid out as the drivers expect them.
namespace disks {

using platform::win32::disks::DeviceIo;
using platform::win32::disks::SerialTable;

constexpr uint32_t kReadWrite = GENERIC_READ | GENERIC_WRITE;

struct FakeDrive {
    int number = 0;
    // SMART: whether the drive answers the version request and with which device map,
    // whether it wants the ATAPI identify command, and the serial field its identify data
    // holds (no identify answer when null).
    bool smart = false;
    uint8_t deviceMap = 0;
    bool atapi = false;
    const char* identify = nullptr;
    // The storage driver: the descriptor's serial text (no answer when null) and where it lies,
    // and the media serial answer's text (no answer when null).
    const char* hexText = nullptr;
    uint32_t serialOffset = 64;
    const char* media = nullptr;
};

struct FakeController {
    int number = 0;
    const char* serial[2] = {};  // per drive; no answer when null
    bool model[2] = {true, true};
};

struct FakeMachine {
    std::vector<FakeDrive> drives;
    std::vector<FakeController> controllers;
    bool rights = true;  // may open devices for reading and writing
};

// Identify data with a serial field (space-padded, each word's first character in its high
// byte) and a model number that is there or not.
void WriteIdentify(uint8_t* identify, const char* serial, bool model) {
    std::string field(serial);
    field.resize(20, ' ');
    for (int i = 0; i < 10; ++i) {
        identify[20 + 2 * i] = uint8_t(field[2 * i + 1]);
        identify[20 + 2 * i + 1] = uint8_t(field[2 * i]);
    }
    identify[54] = model ? 'M' : 0;
}

uint32_t U32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

bool AllZero(const uint8_t* p, std::size_t size) {
    return std::all_of(p, p + size, [](uint8_t b) { return b == 0; });
}

// Device calls over a fake machine; counts what is opened and closed.
class FakeIo {
public:
    explicit FakeIo(const FakeMachine& machine) : m_machine(machine) {
        m_io.open = [this](const std::wstring& path, uint32_t access) {
            return Open(path, access);
        };
        m_io.control = [this](void* device, uint32_t code, const void* in, uint32_t inSize,
                              void* out, uint32_t outSize, uint32_t& returned) {
            return Control(*static_cast<Handle*>(device), code, static_cast<const uint8_t*>(in),
                           inSize, static_cast<uint8_t*>(out), outSize, returned);
        };
        m_io.close = [this](void*) { ++m_nClosed; };
    }
    const DeviceIo& Io() const { return m_io; }
    int Opened() const { return m_nOpened; }
    int Closed() const { return m_nClosed; }

private:
    struct Handle {
        const FakeDrive* drive = nullptr;
        const FakeController* controller = nullptr;
    };

    void* Open(const std::wstring& path, uint32_t access) {
        EXPECT_TRUE(access == 0 || access == kReadWrite) << access;
        int number = -1;
        wchar_t rest = 0;
        Handle handle;
        if (swscanf(path.c_str(), L"\\\\.\\PhysicalDrive%d%lc", &number, &rest) == 1) {
            for (const auto& drive : m_machine.drives) {
                if (drive.number == number) {
                    handle.drive = &drive;
                }
            }
        } else if (swscanf(path.c_str(), L"\\\\.\\Scsi%d%lc", &number, &rest) == 2 &&
                   rest == L':') {
            EXPECT_EQ(access, kReadWrite);
            for (const auto& controller : m_machine.controllers) {
                if (controller.number == number) {
                    handle.controller = &controller;
                }
            }
        } else {
            ADD_FAILURE() << "opened " << testing::PrintToString(path);
        }
        if ((handle.drive == nullptr && handle.controller == nullptr) ||
            (access != 0 && !m_machine.rights)) {
            return nullptr;
        }
        ++m_nOpened;
        m_handles.push_back(handle);
        return &m_handles.back();
    }

    bool Control(const Handle& h, uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
                 uint32_t outSize, uint32_t& returned) {
        const FakeDrive* drive = h.drive;
        switch (code) {
            case 0x74080:  // SMART version
                EXPECT_EQ(inSize, 0u);
                EXPECT_EQ(outSize, 24u);
                if (drive == nullptr || !drive->smart || outSize != 24) {
                    return false;
                }
                std::memset(out, 0, outSize);
                out[0] = 1;
                out[3] = drive->deviceMap;
                returned = 24;
                return true;
            case 0x7C088: {  // SMART identify
                EXPECT_EQ(inSize, 32u);
                EXPECT_EQ(outSize, 528u);
                if (drive == nullptr || inSize != 32 || outSize != 528) {
                    return false;
                }
                const int d = drive->number;
                const uint8_t registers[8] = {0,      1, 0, 0, 0, uint8_t(0xA0 | ((d & 1) << 4)),
                                              in[10], 0};
                EXPECT_EQ(U32(in), 512u);
                EXPECT_EQ(std::memcmp(in + 4, registers, 8), 0) << "drive " << d;
                EXPECT_EQ(in[12], d);
                // A drive answers only the identify command of its kind.
                if (drive->identify == nullptr || in[10] != (drive->atapi ? 0xA1 : 0xEC)) {
                    return false;
                }
                std::memset(out, 0, outSize);
                WriteIdentify(out + 16, drive->identify, true);
                returned = 528;
                return true;
            }
            case 0x4D008: {  // SCSI miniport identify, answered over the request
                EXPECT_EQ(inSize, 60u);
                EXPECT_EQ(outSize, 557u);
                EXPECT_EQ(static_cast<const void*>(in), static_cast<void*>(out));
                if (h.controller == nullptr || inSize != 60 || outSize != 557) {
                    return false;
                }
                EXPECT_EQ(U32(in), 28u);
                EXPECT_EQ(std::memcmp(in + 4, "SCSIDISK", 8), 0);
                EXPECT_EQ(U32(in + 12), 10000u);
                EXPECT_EQ(U32(in + 16), 0x1B0501u);
                EXPECT_EQ(U32(in + 24), 529u);
                uint8_t command[32] = {};
                command[10] = 0xEC;
                command[12] = in[40];
                EXPECT_EQ(std::memcmp(in + 28, command, 32), 0);
                EXPECT_TRUE(AllZero(in + 60, 557 - 60));
                const int d = in[40];
                if (d > 1 || h.controller->serial[d] == nullptr) {
                    return false;
                }
                std::memset(out + 28, 0, 557 - 28);
                WriteIdentify(out + 44, h.controller->serial[d], h.controller->model[d]);
                returned = 557;
                return true;
            }
            case 0x2D1400: {  // storage device descriptor
                EXPECT_EQ(inSize, 12u);
                EXPECT_EQ(outSize, 8192u);
                if (drive == nullptr || inSize != 12 || outSize != 8192) {
                    return false;
                }
                EXPECT_EQ(U32(in), 0u);      // the device property
                EXPECT_EQ(U32(in + 4), 0u);  // standard query
                EXPECT_TRUE(AllZero(out, outSize));
                if (drive->hexText == nullptr) {
                    return false;
                }
                const uint32_t header[10] = {40, 40 + 64, 0, 0, 0, 0, drive->serialOffset, 0, 0, 0};
                std::memcpy(out, header, sizeof(header));
                if (drive->serialOffset < outSize) {
                    std::memcpy(out + drive->serialOffset, drive->hexText, strlen(drive->hexText));
                }
                returned = 40 + 64;
                return true;
            }
            case 0x2D0C10:  // media serial number
                EXPECT_EQ(inSize, 0u);
                EXPECT_EQ(outSize, 8192u);
                if (drive == nullptr || outSize != 8192) {
                    return false;
                }
                EXPECT_TRUE(AllZero(out, outSize));
                if (drive->media == nullptr) {
                    return false;
                }
                std::memcpy(out + 16, drive->media, strlen(drive->media));
                returned = uint32_t(16 + strlen(drive->media));
                return true;
            default:
                ADD_FAILURE() << "control code " << std::hex << code;
                return false;
        }
    }

    const FakeMachine& m_machine;
    DeviceIo m_io;
    std::deque<Handle> m_handles;
    int m_nOpened = 0;
    int m_nClosed = 0;
};

FakeDrive Smart(int number, uint8_t map, const char* identify) {
    FakeDrive drive;
    drive.number = number;
    drive.smart = true;
    drive.deviceMap = map;
    drive.identify = identify;
    drive.hexText = "58585858";  // "XXXX" from the storage driver, never wanted here
    return drive;
}

FakeDrive Storage(int number, const char* hexText, const char* media = nullptr) {
    FakeDrive drive;
    drive.number = number;
    drive.hexText = hexText;
    drive.media = media;
    return drive;
}

FakeController Controller(int number, const char* first, const char* second) {
    FakeController controller;
    controller.number = number;
    controller.serial[0] = first;
    controller.serial[1] = second;
    return controller;
}

struct ChainCase {
    const char* name;
    FakeMachine machine;
    SerialTable serials;
};

std::vector<ChainCase> ChainCases() {
    std::vector<ChainCase> cases;
    {
        // Drives 1 and 2 give nothing (identify fails, no SMART); drive 3 is an ATAPI device
        // (the map's bit 4 + 3). The miniport and the storage driver are not asked.
        FakeMachine m;
        FakeDrive atapi = Smart(3, 0x88, "ATAPI 3");
        atapi.atapi = true;
        m.drives = {Smart(0, 0x01, "WD-WCAV0000"), Smart(1, 0x02, nullptr), Storage(2, "5959"),
                    atapi};
        m.controllers = {Controller(0, "CTRL", nullptr)};
        cases.push_back(
            {"SMART on drives 0 and 3, in drive order", m, {L"WD-WCAV0000", L"ATAPI3"}});
    }
    {
        FakeMachine m;
        m.drives = {Smart(0, 0x00, "SKIPPED"), Smart(1, 0x02, "S1")};
        cases.push_back({"a SMART version with IDE map 0 is skipped", m, {L"S1"}});
    }
    {
        FakeMachine m;
        m.drives = {Smart(0, 0x01, ""), Smart(1, 0x02, "S1")};
        m.controllers = {Controller(0, "CTRL", nullptr)};
        cases.push_back({"a blank SMART serial keeps its place", m, {L"", L"S1"}});
    }
    {
        FakeMachine m;
        m.drives = {Storage(0, "58585858"), Smart(1, 0x02, nullptr)};
        FakeController first = Controller(0, "NO MODEL", "M01");
        first.model[0] = false;
        m.controllers = {first, Controller(2, "M20", nullptr), Controller(15, nullptr, "M151")};
        cases.push_back({"no SMART anywhere falls to the miniport", m, {L"M01", L"M20", L"M151"}});
    }
    {
        // Without the rights to write, neither SMART nor the miniport can open a device.
        FakeMachine m;
        m.rights = false;
        FakeDrive first = Smart(0, 0x01, "S0");
        first.hexText = "3957444";
        FakeDrive second = Smart(1, 0x02, "S1");
        second.hexText = "39574444";
        m.drives = {first, second, Storage(15, "3041")};
        m.controllers = {Controller(0, "CTRL", "CTRL")};
        cases.push_back({"without rights the storage query decodes the hex text",
                         m,
                         {L"W9@D", L"W9DD", L"A0"}});
    }
    {
        FakeMachine m;
        FakeDrive beyond = Storage(3, "39574444");
        beyond.serialOffset = 9000;
        m.drives = {Storage(0, "412D", "X...Y...Z"),  // "-A" does not begin with a letter or digit
                    Storage(1, "", " ...-..."), Storage(2, nullptr, "M..."), beyond};
        cases.push_back(
            {"a serial that begins otherwise falls to the media serial", m, {L"XYZ", L"M"}});
    }
    cases.push_back({"no devices at all", FakeMachine{}, {}});
    return cases;
}

TEST(DiskSerialsOnWindows, ReaderChainOverFakeDevices) {
    for (const ChainCase& c : ChainCases()) {
        SCOPED_TRACE(c.name);
        FakeIo fake(c.machine);
        EXPECT_EQ(platform::win32::disks::ReadSerials(fake.Io()), c.serials);
        EXPECT_EQ(fake.Closed(), fake.Opened());
    }
}

TEST(DiskSerialsOnWindows, TheTableStopsAtThirtyTwoEntries) {
    // One SMART drive, then 32 miniport drives: the last of the 33 answers finds no room.
    FakeMachine m;
    m.drives = {Smart(0, 0x01, "S0")};
    std::vector<std::string> names;
    for (int c = 0; c < 16; ++c) {
        for (int d = 0; d < 2; ++d) {
            names.push_back("C" + std::to_string(c) + "D" + std::to_string(d));
        }
    }
    for (int c = 0; c < 16; ++c) {
        m.controllers.push_back(Controller(c, names[std::size_t(2 * c)].c_str(),
                                           names[std::size_t(2 * c + 1)].c_str()));
    }
    m.drives.push_back(Storage(1, "3041"));
    FakeIo fake(m);
    SerialTable table;
    EXPECT_TRUE(platform::win32::disks::ReadBySmart(fake.Io(), table));
    EXPECT_TRUE(platform::win32::disks::ReadByScsiMiniport(fake.Io(), table));
    ASSERT_EQ(table.size(), 32u);
    EXPECT_EQ(table[0], L"S0");
    EXPECT_EQ(table[1], L"C0D0");
    EXPECT_EQ(table[31], L"C15D0");
    EXPECT_FALSE(platform::win32::disks::ReadByStorageQuery(fake.Io(), table));
    EXPECT_EQ(table.size(), 32u);
    EXPECT_EQ(fake.Closed(), fake.Opened());
}

// Puts the system's device calls back however the test ends.
struct DeviceIoOverride {
    explicit DeviceIoOverride(const DeviceIo& io) { platform::win32::disks::SetDeviceIo(&io); }
    ~DeviceIoOverride() { platform::win32::disks::SetDeviceIo(nullptr); }
};

TEST(DiskSerialsOnWindows, TheIdentityTakesTheFirstEntry) {
    const struct {
        std::vector<FakeDrive> drives;
        bool found;
        std::wstring first;
    } cases[] = {
        {{Smart(0, 0x01, "FIRST"), Smart(1, 0x02, "SECOND")}, true, L"FIRST"},
        {{Smart(0, 0x01, ""), Smart(1, 0x02, "SECOND")}, true, L""},
        {{}, false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.first));
        FakeMachine m;
        m.drives = c.drives;
        FakeIo fake(m);
        const DeviceIoOverride use(fake.Io());
        CDiskSerialReader reader;
        std::wstring serial = L"untouched";
        EXPECT_EQ(reader.ReadFirstSerial(serial), c.found);
        EXPECT_EQ(serial, c.first);
    }
}

TEST(DiskSerialsOnWindows, TheSystemsOwnDrivesAnswerOrNot) {
    // Wine answers few of these requests; the chain must come back whatever it gets.
    const std::vector<std::wstring> serials = platform::hardware::DiskSerials();
    EXPECT_LE(serials.size(), 32u);
    for (const auto& serial : serials) {
        EXPECT_LE(serial.size(), 63u);
    }
}

}  // namespace disks

}  // namespace
