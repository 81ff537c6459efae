/*
 * Checks the processor text and the hardware and adapter identifiers built with it. The expected
 * processor text is read here directly with CPUID, while disks and network adapters come from a
 * FakeRoot that has to exist before the identity functions are called. Processor text is cached
 * per process and depends on the thread's affinity, so the case of a limited process runs in a
 * child process of its own.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cwctype>
#include <string>
#include <thread>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "fake_root.h"
#include "net/identity.h"

namespace {

// Processor id 0 in sched_setaffinity means the calling thread, so other threads keep their masks.
// The result is false when the kernel refuses the mask, for instance for a processor that is not
// available.
bool PinCallingThread(int processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

bool IsProcessorText(const std::wstring& text) {
    if (text.size() != 35) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // Four groups of eight digits and three dashes make 35 characters. Each group with its
        // dash spans nine, so the dashes stand at 8, 17 and 26. Lower-case hex digits are
        // rejected.
        const bool dash = i % 9 == 8;
        const wchar_t c = text[i];
        if (dash ? c != L'-' : !(std::iswdigit(c) || (c >= L'A' && c <= L'F'))) {
            return false;
        }
    }
    return true;
}

#if defined(__i386__) || defined(__x86_64__)
// Leaf 1 as processor 0 answers it, formatted independently of the code under test.
std::wstring LeafOneOnProcessorZero() {
    std::wstring text;
    // The pinning ends with this short-lived thread, so the test's own thread keeps its mask. The
    // join comes before the return, which makes the captured reference valid throughout. If
    // pinning or CPUID fails, the text stays empty and IsProcessorText rejects it.
    std::thread([&text] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        if (PinCallingThread(0) && __get_cpuid(1, &a, &b, &c, &d)) {
            wchar_t buffer[40];
            std::swprintf(buffer, 40, L"%08X-%08X-%08X-%08X", a, b, c, d);
            text = buffer;
        }
    }).join();
    return text;
}

TEST(ProcessorText, ComesFromTheFirstProcessorAndTheThreadMaskIsRestored) {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < 2 || platform::hardware::IsAffinityLimited()) {
        GTEST_SKIP() << "needs two processors and the use of all of them";
    }
    const std::wstring expected = LeafOneOnProcessorZero();
    ASSERT_TRUE(IsProcessorText(expected));

    // Ask from a thread that runs on the last processor while it may run on all of them: without
    // the pinning, leaf 1 would report the last processor's own APIC id.
    std::wstring text;
    // Stays -1 if the thread gives up before asking, which the check for 1 below then reports.
    int usable = -1;
    bool maskKept = false;
    std::thread([&] {
        cpu_set_t all;
        if (sched_getaffinity(0, sizeof all, &all) != 0 || !PinCallingThread(int(online) - 1)) {
            return;
        }
        sched_yield();
        // Widening the mask again does not itself move the thread, so it can still be on the last
        // processor when the text is read. This mask is also the one that must be found unchanged
        // afterwards.
        sched_setaffinity(0, sizeof all, &all);
        usable = ReadCpuIdString(text);
        cpu_set_t after;
        maskKept = sched_getaffinity(0, sizeof after, &after) == 0 && CPU_EQUAL(&all, &after);
    }).join();
    EXPECT_EQ(usable, 1);
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(maskKept);

    std::wstring cached;
    EXPECT_EQ(GetCpuIdString(cached), 1);
    EXPECT_EQ(cached, expected);
}
#endif

TEST(HardwareText, ProcessorThenDiskSerialThenMacAndTheSameIdEveryTime) {
    if (platform::hardware::IsAffinityLimited()) {
        GTEST_SKIP() << "started limited to some processors";
    }
    FakeRoot root;
    root.AddDisk("vda", {{"serial", "VIRT 01\n"}}, "254:0");
    // The second disk and the virtual adapter must leave no trace in the text, even though ifb0
    // has the lower interface index.
    root.AddDisk("vdb", {{"serial", "VIRT02\n"}}, "254:16");
    root.AddAdapter({"ifb0", 2, "2e:72:b1:66:34:ba", AdapterKind::Virtual});
    root.AddAdapter({"eth0", 4, "02:fc:00:00:00:01", AdapterKind::PciEthernet});

    std::wstring processor;
    ASSERT_EQ(GetCpuIdString(processor), 1);
    const std::wstring text = GetHardwareString();
    EXPECT_EQ(text, processor +
                        L"VIRT01"
                        L"02FC00000001");
    EXPECT_EQ(ComputeHardwareId(), IdentifierOf(text));
    EXPECT_EQ(ComputeHardwareId(), ComputeHardwareId());
    EXPECT_EQ(ComputeAdapterId(), IdentifierOf(L"02FC00000001"));
}

// Runs in a freshly started copy of the test program, so that no processor text is cached yet.
// The main thread is limited to one processor before anything asks for the processor text.
int RunWithLimitedAffinity() {
    int failures = 0;
    const auto check = [&failures](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    check(PinCallingThread(sched_getcpu()), "limit the affinity");
    {
        FakeRoot root;
        root.AddDisk("vda", {{"serial", "VIRT01\n"}}, "254:0");
        root.AddAdapter({"eth0", 2, "02:fc:00:00:00:01", AdapterKind::PciEthernet});
        // Starts non-empty to prove that a failed call clears the output and does not merely leave
        // it alone.
        std::wstring processor = L"left over";
        check(GetCpuIdString(processor) == 0, "no usable processor text");
        check(processor.empty(), "processor text empty");
        check(GetHardwareString() ==
                  L"VIRT01"
                  L"02FC00000001",
              "hardware text starts with serial");
    }
    {
        FakeRoot empty;
        check(GetHardwareString().empty(), "empty hardware text");
        check(ComputeHardwareId() == L"d41d8cd98f00b204e9800998ecf8427e", "digest of nothing");
        check(ComputeAdapterId() == L"d41d8cd98f00b204e9800998ecf8427e", "adapter digest");
    }
    return failures;
}

TEST(HardwareText, LimitedAffinityGivesNoProcessorText) {
    if (sysconf(_SC_NPROCESSORS_ONLN) < 2) {
        GTEST_SKIP() << "one processor cannot be limited further";
    }
    // The threadsafe style starts the test program anew for the child. A plain fork would inherit
    // a processor text cached by an earlier test, and the limited mask would then go unnoticed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The number of failed checks becomes the exit code, so only a run without failures gives the
    // expected 0.
    EXPECT_EXIT(std::_Exit(RunWithLimitedAffinity()), testing::ExitedWithCode(0), "");
}

}  // namespace
