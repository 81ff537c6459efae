// The statistics object: identity, the beacon addresses character for character, and the
// union reports, with a host that records what would be fetched.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "net/identity.h"
#include "net/statistics.h"
#include "settings_folder.h"
#include "system/environment.h"
#include "system/settings.h"
#include "util/endpoints.h"

namespace {

// One call of FetchToTemp; the position in m_fetches gives the order of the calls.
struct Fetch {
    std::wstring address;
    int32_t kind;
    std::wstring fileName;
};

// Plays the host for CStatistics: the getters return what a test has put into the fields, and a
// fetch is written down and not carried out. The list grows until a test clears it, so loops that
// expect one fetch per round clear it first.
class RecordingHost : public IBeaconHost {
public:
    std::wstring GetRefer() const override { return m_refer; }
    std::wstring GetUID() const override { return m_uid; }
    std::wstring GetLastExternalUrl() const override { return m_last; }
    void FetchToTemp(const std::wstring& address, int32_t kind,
                     const std::wstring& fileName) override {
        // The strings are copied into the record, so it stays valid when the caller's temporaries
        // are gone.
        m_fetches.push_back({address, kind, fileName});
    }
    // The refer and the UID turn up as e2 and e3 of the beacons, and m_last as r of the union
    // reports.
    std::wstring m_refer = L"Orlohub";
    std::wstring m_uid = L"vmqt";
    std::wstring m_last;
    std::vector<Fetch> m_fetches;
};

class StatisticsTest : public ::testing::Test {
protected:
    static std::wstring Base() { return L"http://" + endpoints::StatsHost() + L"/ps.gif?"; }
    static std::wstring Hardware() { return ComputeHardwareId(); }

    test_files::SettingsFolder m_settings;
    RecordingHost m_host;
};

// An empty text passes, because the loop finds nothing to reject; callers have to check the length
// as well.
bool IsUpperHex(const std::wstring& text) {
    for (wchar_t c : text) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) {
            return false;
        }
    }
    return true;
}

TEST_F(StatisticsTest, FirstLoadMakesAndKeepsTheIdentity) {
    CStatistics stat(&m_host, 3000);
    stat.LoadInstallInfo();
    EXPECT_EQ(stat.m_strGuid.size(), 32u);
    EXPECT_TRUE(IsUpperHex(stat.m_strGuid));
    // Reading the settings back shows that the new identity was stored and not just kept in the
    // object.
    EXPECT_EQ(ReadIniString(L"Install", L"GUID", L""), stat.m_strGuid);
    // 19 is the length of a time such as "2018-11-06 09:05:03".
    EXPECT_EQ(stat.m_strInstallTime.size(), 19u);
    EXPECT_EQ(ReadIniString(L"Install", L"InstallTime", L""), stat.m_strInstallTime);
    EXPECT_EQ(stat.m_strHardwareId, Hardware());
    EXPECT_EQ(stat.GetAdapterId(), ComputeAdapterId());
    EXPECT_EQ(stat.GetAdapterId().size(), 32u);

    // A later run reports the same installation.
    CStatistics later(&m_host, 3000);
    later.LoadInstallInfo();
    EXPECT_EQ(later.m_strGuid, stat.m_strGuid);
    EXPECT_EQ(later.m_strInstallTime, stat.m_strInstallTime);

    // Loaded once per process: later changes of the file are not seen.
    WriteIniString(L"Install", L"GUID", L"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    // The same object is loaded a second time here. A newly made object does read the settings
    // again, which the loops in the beacon tests below depend on.
    later.LoadInstallInfo();
    EXPECT_EQ(later.m_strGuid, stat.m_strGuid);
}

// The values go into the address raw, so the space and the ampersand of "Orlo hub&x" are expected
// unchanged. InstallType picks the last key: "1" gives at=3, while "0", "2" and a missing entry
// give at=2. There is no e7 in this beacon.
TEST_F(StatisticsTest, InstallBeaconCharacterForCharacter) {
    WriteIniString(L"Install", L"GUID", L"0123456789ABCDEF0123456789ABCDEF");
    WriteIniString(L"Install", L"InstallTime", L"2018-11-06 09:05:03");
    m_host.m_refer = L"Orlo hub&x";
    m_host.m_uid = L"a b";
    struct Case {
        const wchar_t* installType;
        int at;
    } cases[] = {{nullptr, 2}, {L"0", 2}, {L"1", 3}, {L"2", 2}};
    for (const Case& c : cases) {
        // The row with nullptr has to come first: it tests a missing entry, and once a later row
        // has written InstallType nothing in this test removes it.
        if (c.installType != nullptr) {
            WriteIniString(L"Install", L"InstallType", c.installType);
        }
        m_host.m_fetches.clear();
        // A new object per row is needed, since an object that has loaded its values keeps them.
        CStatistics stat(&m_host, 3000);
        stat.SendInstallBeacon();
        ASSERT_EQ(m_host.m_fetches.size(), 1u);
        EXPECT_EQ(m_host.m_fetches[0].address, Base() +
                                                   L"id=2&gid=1076&e1=wd&e2=Orlo hub&x&e3=a b"
                                                   L"&e4=0123456789ABCDEF0123456789ABCDEF&e5=" +
                                                   Hardware() +
                                                   L"&e6=2&e8=3000&e9=2018-11-06 09:05:03&at=" +
                                                   std::to_wstring(c.at));
        EXPECT_EQ(m_host.m_fetches[0].kind, 3);
        EXPECT_EQ(m_host.m_fetches[0].fileName, L"InstallStat.tmp");
    }
}

// The second call must add no fetch, because the object remembers in m_bActivitySent that the
// beacon went out. A run without "/autorun" reports at=5.
TEST_F(StatisticsTest, ActivityBeaconOncePerRun) {
    WriteIniString(L"Install", L"GUID", L"0123456789ABCDEF0123456789ABCDEF");
    WriteIniString(L"Install", L"InstallTime", L"2020-01-02 03:04:05");
    CStatistics stat(&m_host, 3000);
    stat.SendActivityBeacon();
    stat.SendActivityBeacon();
    ASSERT_EQ(m_host.m_fetches.size(), 1u);
    EXPECT_EQ(m_host.m_fetches[0].address, Base() +
                                               L"id=2&gid=1076&e1=wd&e2=Orlohub&e3=vmqt"
                                               L"&e4=0123456789ABCDEF0123456789ABCDEF&e5=" +
                                               Hardware() +
                                               L"&e6=2&e8=3000&e9=2020-01-02 03:04:05&at=5");
    EXPECT_EQ(m_host.m_fetches[0].kind, 5);
    EXPECT_EQ(m_host.m_fetches[0].fileName, L"ActiveStat.tmp");
}

// The beacon carries e7=1 when the stored install date is today and e7=2 for an earlier day.
TEST_F(StatisticsTest, UninstallBeaconOnTheInstallDayAndLater) {
    WriteIniString(L"Install", L"GUID", L"0123456789ABCDEF0123456789ABCDEF");
    // The time of day is fixed at one second past midnight, so the match with today has to come
    // from the date part alone.
    const std::wstring today = FormatLocalTime(L"%Y-%m-%d") + L" 00:00:01";
    // The first element names its type because the list type is deduced from it; a second element
    // in bare braces offers nothing to deduce from.
    for (const auto& [installTime, e7] :
         {std::pair<std::wstring, int>{today, 1}, {L"2018-11-06 09:05:03", 2}}) {
        WriteIniString(L"Install", L"InstallTime", installTime);
        m_host.m_fetches.clear();
        CStatistics stat(&m_host, 3000);
        stat.SendUninstallBeacon();
        ASSERT_EQ(m_host.m_fetches.size(), 1u);
        // e7 stands between e6 and e8, and the whole address is compared, so moving a key breaks
        // the test.
        EXPECT_EQ(m_host.m_fetches[0].address, Base() +
                                                   L"id=2&gid=1076&e1=wd&e2=Orlohub&e3=vmqt"
                                                   L"&e4=0123456789ABCDEF0123456789ABCDEF&e5=" +
                                                   Hardware() + L"&e6=2&e7=" + std::to_wstring(e7) +
                                                   L"&e8=3000&e9=" + installTime + L"&at=6");
        EXPECT_EQ(m_host.m_fetches[0].kind, 4);
        EXPECT_EQ(m_host.m_fetches[0].fileName, L"UninstallStat.tmp");
    }
}

TEST_F(StatisticsTest, AHashInAValueIsSentEncodedAndNothingElseChanges) {
    // Stored values may hold anything; a '#' would start a fragment and cut off the keys after.
    WriteIniString(L"Install", L"GUID", L"0123456789ABCDEF#123456789ABCDEF");
    WriteIniString(L"Install", L"InstallTime", L"2018-11-06 09:05:03#");
    m_host.m_refer = L"a&b c#d";
    // Each '#' becomes "%23" while a "%23" already present stays as it is, so "#%23#" arrives as
    // "%23%23%23". The percent sign itself is not encoded.
    m_host.m_uid = L"#%23#";
    const std::wstring common =
        L"id=2&gid=1076&e1=wd&e2=a&b c%23d&e3=%23%23%23"
        L"&e4=0123456789ABCDEF%23123456789ABCDEF&e5=" +
        Hardware() + L"&e6=2";
    // The tail is shared by the three beacons; the uninstall beacon puts its e7 in front of it,
    // and the number after "at=" tells the three apart.
    const std::wstring tail = L"&e8=3000&e9=2018-11-06 09:05:03%23&at=";
    CStatistics stat(&m_host, 3000);
    stat.SendInstallBeacon();
    stat.SendActivityBeacon();
    stat.SendUninstallBeacon();
    // One object may send all three kinds, and the fetches appear in the order of the calls.
    ASSERT_EQ(m_host.m_fetches.size(), 3u);
    EXPECT_EQ(m_host.m_fetches[0].address, Base() + common + tail + L"2");
    EXPECT_EQ(m_host.m_fetches[1].address, Base() + common + tail + L"5");
    EXPECT_EQ(m_host.m_fetches[2].address, Base() + common + L"&e7=2" + tail + L"6");
    for (const Fetch& f : m_host.m_fetches) {
        EXPECT_EQ(f.address.find(L'#'), std::wstring::npos);
    }
}

// With nothing stored, sending the uninstall beacon first creates and saves an identity whose
// install time is now, hence e7=1 and a GUID of 32 characters in the settings.
TEST_F(StatisticsTest, UninstallWithoutSettingsReportsANewInstallationOfToday) {
    CStatistics stat(&m_host, 3000);
    stat.SendUninstallBeacon();
    ASSERT_EQ(m_host.m_fetches.size(), 1u);
    // The closing ampersand is part of the search text, so a value that merely starts with 1 would
    // not match.
    EXPECT_NE(m_host.m_fetches[0].address.find(L"&e7=1&"), std::wstring::npos);
    EXPECT_EQ(ReadIniString(L"Install", L"GUID", L"").size(), 32u);
}

TEST_F(StatisticsTest, UnionReportsEncodeTheOpenedPage) {
    m_host.m_last = L"http://127.0.0.1:18601/bbs.html?gid=1076";
    CStatistics stat(&m_host, 3000);
    stat.ReportUnionPlatformBrowser();
    stat.ReportUnionOtherBrowser();
    ASSERT_EQ(m_host.m_fetches.size(), 2u);
    const std::wstring tail = L"?uId2=" + endpoints::UnionAccountCode() +
                              L"&r=http%3a%2f%2f127%2e0%2e0%2e1%3a18601%2fbbs%2ehtml%3fgid%3d1076"
                              L"&lO=Kopagame";
    const std::wstring host = L"http://" + endpoints::UnionStatsHost();
    EXPECT_EQ(m_host.m_fetches[0].address, host + L"/web/ajax70" + tail);
    EXPECT_EQ(m_host.m_fetches[0].kind, 7);
    EXPECT_EQ(m_host.m_fetches[0].fileName, L"OrloBrowser.tmp");
    EXPECT_EQ(m_host.m_fetches[1].address, host + L"/web/ajax71" + tail);
    EXPECT_EQ(m_host.m_fetches[1].kind, 8);
    EXPECT_EQ(m_host.m_fetches[1].fileName, L"ElseBrowser.tmp");
    // The comparisons above take the code from the same function as the expected text, so its
    // length gets a check of its own.
    EXPECT_EQ(endpoints::UnionAccountCode().size(), 10u);
}

TEST_F(StatisticsTest, ACopySharesNothingButTheHost) {
    CStatistics stat(&m_host, 3000);
    stat.LoadInstallInfo();
    CStatistics copy(stat);
    EXPECT_EQ(copy.m_strGuid, stat.m_strGuid);
    EXPECT_EQ(copy.GetAdapterId(), stat.GetAdapterId());
    // The copy sends first and marks just itself as sent. The original's own call further down
    // must therefore still go out, which makes two fetches on the shared host.
    copy.SendActivityBeacon();
    EXPECT_TRUE(copy.m_bActivitySent);
    EXPECT_FALSE(stat.m_bActivitySent);
    copy.m_strGuid = L"changed";
    EXPECT_NE(stat.m_strGuid, L"changed");
    stat.SendActivityBeacon();
    EXPECT_EQ(m_host.m_fetches.size(), 2u);

    // The target starts without a host and with version 0, so the values compared below can only
    // have come from the assignment.
    CStatistics assigned(nullptr, 0);
    assigned = stat;
    EXPECT_EQ(assigned.m_strGuid, stat.m_strGuid);
    EXPECT_EQ(assigned.GetAdapterId(), stat.GetAdapterId());
}

// A null host is allowed. The install values are still loaded, as m_bLoaded shows, though there is
// nobody to fetch the address.
TEST_F(StatisticsTest, WithoutAHostNothingIsSent) {
    CStatistics stat(nullptr, 3000);
    stat.SendInstallBeacon();
    stat.ReportUnionOtherBrowser();
    EXPECT_TRUE(stat.m_bLoaded);
}

// Runs as its own test with "/autorun" on the command line (see CMakeLists.txt).
TEST_F(StatisticsTest, AutoRunActivity) {
    // The switch belongs to the process and cannot be set from inside the test, so a run without
    // it is skipped and not failed.
    if (GetWholeCommandLine().find(L"/autorun") == std::wstring::npos) {
        GTEST_SKIP() << "needs /autorun on the command line";
    }
    CStatistics stat(&m_host, 3000);
    stat.SendActivityBeacon();
    ASSERT_EQ(m_host.m_fetches.size(), 1u);
    EXPECT_TRUE(stat.m_bAutoRun);
    const std::wstring& address = m_host.m_fetches[0].address;
    // "at" is the last key, so the final five characters hold it whole; 4 takes the place of the 5
    // of an ordinary run.
    EXPECT_EQ(address.substr(address.size() - 5), L"&at=4");
}

}  // namespace
