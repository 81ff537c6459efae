#include <gtest/gtest.h>

#include "app/upgrade.h"

TEST(Upgrade, VersionNumbers) {
    EXPECT_EQ(VersionNumber(L"3.0.1.0"), 3010);
    EXPECT_EQ(VersionNumber(L"3.0.10.0"), 30100);
    EXPECT_EQ(VersionNumber(L"3.1"), 31);
    EXPECT_EQ(VersionNumber(L"v3"), 0);
    EXPECT_EQ(VersionNumber(L""), 0);
}

TEST(Upgrade, Range) {
    const struct {
        const wchar_t* range;
        bool in;
    } cases[] = {
        {L"", true},           {L"2000-2999", false}, {L"2000-2999,3000", true}, {L"3000-", false},
        {L"-3000", true},      {L"1-2-3000", false},  {L"3000", true},           {L",3000,", true},
        {L"2999,3001", false}, {L"3000-3000", true},  {L"x-y,3000", true},       {L"0-99999", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsInUpgradeRange(c.range), c.in) << c.range;
    }
}

TEST(Upgrade, Decision) {
    const struct {
        const wchar_t* current;
        const wchar_t* range;
        const wchar_t* last;
        bool upgrade;
    } cases[] = {
        {L"3.0.0.0", L"", L"", false},           // not newer than the client
        {L"3.0.1.0", L"", L"", true},            // no range, no record
        {L"3.0.1.0", L"", L"3.0.1.0", false},    // already handed to the installer
        {L"3.0.1.0", L"", L"3.0.0.9", true},     // an older record
        {L"3.1", L"", L"", false},               // 31
        {L"3.0.10.0", L"", L"", true},           // 30100
        {L"3.0.1.0", L"2000-2999", L"", false},  // the client is outside the range
        {L"", L"", L"", false},                  // no usable version
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShouldUpgrade(c.current, c.range, c.last), c.upgrade)
            << c.current << " / " << c.range << " / " << c.last;
    }
}

TEST(Upgrade, SignedVersionMustBeTheAnnouncedOneAndNewer) {
    const struct {
        const char* signedVersion;
        const wchar_t* announced;
        bool accepted;
    } cases[] = {
        {"3.0.1.0", L"3.0.1.0", true},
        {"3.0.1.0", L"3.0.2.0", false},       // an older installer for a newer announcement
        {"3.0.1.0", L"2147483647", false},    // the announcement that would poison the record
        {"2147483647", L"2147483647", true},  // only a publisher's own signature could do it
        {"3.0.0.0", L"3.0.0.0", false},       // not newer than the client: a rollback
        {"2.9.0.0", L"2.9.0.0", false},       // older than the client
        {"3.0.1.0", L"3.0.1", false},         // the same number, another text
        {"3.0.1.0", L"3.0.1.0 ", false},
        {"", L"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AcceptsSignedVersion(c.signedVersion, c.announced), c.accepted)
            << c.signedVersion << " / " << c.announced;
    }
}

// What the end of the installer's transfer leads to: only a whole file that the player did not
// cancel is checked and started.
TEST(Upgrade, InstallerEndAfterACancel) {
    const struct {
        bool transferred;
        bool cancelled;
        InstallerEnd end;
    } cases[] = {
        {true, false, InstallerEnd::kCheckAndStart},
        {true, true, InstallerEnd::kDiscard},     // the last bytes came with the 取消
        {false, true, InstallerEnd::kGiveBack},   // stopped: the worker deletes the part
        {false, false, InstallerEnd::kGiveBack},  // failed, too slow on average, or cut
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecideInstallerEnd(c.transferred, c.cancelled), c.end)
            << c.transferred << " / " << c.cancelled;
    }
}

TEST(Upgrade, ProgressTextHoldsThePercentageWithinItsRange) {
    EXPECT_EQ(UpgradeProgressText(0), L"正在下载新版本：0%");
    EXPECT_EQ(UpgradeProgressText(42), L"正在下载新版本：42%");
    EXPECT_EQ(UpgradeProgressText(100), L"正在下载新版本：100%");
    EXPECT_EQ(UpgradeProgressText(-3), L"正在下载新版本：0%");
    EXPECT_EQ(UpgradeProgressText(250), L"正在下载新版本：100%");
}
