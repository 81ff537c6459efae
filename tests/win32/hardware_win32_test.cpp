// The Windows hardware backend, and machine identity over it, under Wine or on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <cpuid.h>

#include <cwctype>
#include <string>
#include <thread>

#include "net/identity.h"
#include "platform/hardware.h"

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
    // What processor 0 itself says, from a thread pinned there.
    unsigned expected[4] = {};
    // A thread of its own keeps the pinning away from the thread that runs the tests.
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
        // An unusual mask, so that restoring a default one would show: with 8 processors it is
        // 0x81, the last and the first.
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
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // Starts as the value that fails below, so the check passes only if the call really answered
    // false.
    bool whole = true;
    bool pinned = false;
    std::thread([&] {
        whole = platform::hardware::IsAffinityLimited();
        SetThreadAffinityMask(GetCurrentThread(), 1);
        pinned = platform::hardware::IsAffinityLimited();
    }).join();
    EXPECT_FALSE(whole);
    // On a machine with one processor, mask 1 is the whole machine and limits nothing.
    EXPECT_EQ(pinned, info.dwNumberOfProcessors > 1);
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

}  // namespace
