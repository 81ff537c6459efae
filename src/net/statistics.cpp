#include "net/statistics.h"

#include "net/identity.h"
#include "system/environment.h"
#include "system/settings.h"
#include "util/endpoints.h"
#include "util/text.h"

namespace {

constexpr wchar_t kGameId[] = L"1076";
constexpr int kE6 = 2;
constexpr int kAtInstall = 2;
constexpr int kAtInstallType1 = 3;
constexpr int kAtActivityAutoRun = 4;
constexpr int kAtActivity = 5;
constexpr int kAtUninstall = 6;

std::wstring Num(int value) {
    return std::to_wstring(value);
}

// A value as it goes into a beacon's query: as it stands, but for '#', which would end the
// address there and cut off every later key.
std::wstring Value(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c == L'#') {
            out += L"%23";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Written by hand because a mutex cannot be copied: the copy gets its own m_adapterLock, and
// GetAdapterId reads the source's id under the source's lock. The loaded and sent flags are copied
// too, so a copy neither reloads a loaded identity nor repeats an activity beacon already sent.
CStatistics::CStatistics(const CStatistics& other)
    : m_bLoaded(other.m_bLoaded),
      m_strGuid(other.m_strGuid),
      m_bAutoRun(other.m_bAutoRun),
      m_strHardwareId(other.m_strHardwareId),
      m_strInstallTime(other.m_strInstallTime),
      m_strClientTag(other.m_strClientTag),
      m_nInstallType(other.m_nInstallType),
      m_bActivitySent(other.m_bActivitySent),
      m_strAdapterId(other.GetAdapterId()),
      m_pHost(other.m_pHost),
      m_nClientVersion(other.m_nClientVersion) {}

CStatistics& CStatistics::operator=(const CStatistics& other) {
    if (this == &other) {
        return *this;
    }
    m_bLoaded = other.m_bLoaded;
    m_strGuid = other.m_strGuid;
    m_bAutoRun = other.m_bAutoRun;
    m_strHardwareId = other.m_strHardwareId;
    m_strInstallTime = other.m_strInstallTime;
    m_strClientTag = other.m_strClientTag;
    m_nInstallType = other.m_nInstallType;
    m_bActivitySent = other.m_bActivitySent;
    // The source's lock is released before this object's lock is taken. The two are never held
    // together, so crossing assignments cannot deadlock on them.
    std::wstring adapterId = other.GetAdapterId();
    {
        std::lock_guard<std::mutex> lock(m_adapterLock);
        m_strAdapterId = std::move(adapterId);
    }
    m_pHost = other.m_pHost;
    m_nClientVersion = other.m_nClientVersion;
    return *this;
}

void CStatistics::LoadInstallInfo() {
    if (m_bLoaded) {
        return;
    }
    // Set before the work is done, so a later call returns at once whatever the reads below gave.
    m_bLoaded = true;
    {
        const IniUpdateLock update;  // values made once are made once on this machine
        // Reading and writing under one lock keeps a second holder from finding the value still
        // missing and storing a different one.
        m_strGuid = ReadIniString(L"Install", L"GUID", L"");
        if (m_strGuid.empty()) {
            m_strGuid = EraseAll(NewGuidString(), L"-");
            WriteIniString(L"Install", L"GUID", m_strGuid);
        }
        m_strInstallTime = ReadIniString(L"Install", L"InstallTime", L"");
        if (m_strInstallTime.empty()) {
            m_strInstallTime = FormatLocalTime(L"%Y-%m-%d %H:%M:%S");
            WriteIniString(L"Install", L"InstallTime", m_strInstallTime);
        }
    }
    // Only the value 1 makes a difference later: InstallBeaconUrl then sends at=3 in place of
    // at=2.
    m_nInstallType = ReadIniInt(L"Install", L"InstallType", 0);
    // Matches the text anywhere in the command line, with case respected.
    m_bAutoRun = GetWholeCommandLine().find(L"/autorun") != std::wstring::npos;
    if (m_strHardwareId.empty()) {
        m_strHardwareId = ComputeHardwareId();
    }
    bool needAdapterId = false;
    {
        std::lock_guard<std::mutex> lock(m_adapterLock);
        needAdapterId = m_strAdapterId.empty();
    }
    // The id is computed with the lock released, so a worker that asks meanwhile does not wait and
    // gets the still empty text. Check and store are separate steps, which relies on one thread
    // doing the loading.
    if (needAdapterId) {
        std::wstring adapterId = ComputeAdapterId();
        std::lock_guard<std::mutex> lock(m_adapterLock);
        m_strAdapterId = std::move(adapterId);
    }
}

std::wstring CStatistics::GetAdapterId() const {
    std::lock_guard<std::mutex> lock(m_adapterLock);
    return m_strAdapterId;
}

// The install and activity beacons differ only in the at code. Without a host, e2 and e3 keep
// their keys and have empty values.
std::wstring CStatistics::InstallAndActivityUrl(int at) const {
    // "id=2&gid=%s&e1=%s&e2=%s&e3=%s&e4=%s&e5=%s&e6=%d&e8=%d&e9=%s&at=%d", values as they are
    // but for '#'.
    const std::wstring refer = m_pHost != nullptr ? m_pHost->GetRefer() : std::wstring();
    const std::wstring uid = m_pHost != nullptr ? m_pHost->GetUID() : std::wstring();
    return L"http://" + endpoints::StatsHost() + L"/ps.gif?id=2&gid=" + kGameId + L"&e1=" +
           Value(m_strClientTag) + L"&e2=" + Value(refer) + L"&e3=" + Value(uid) + L"&e4=" +
           Value(m_strGuid) + L"&e5=" + Value(m_strHardwareId) + L"&e6=" + Num(kE6) + L"&e8=" +
           Num(m_nClientVersion) + L"&e9=" + Value(m_strInstallTime) + L"&at=" + Num(at);
}

std::wstring CStatistics::InstallBeaconUrl() const {
    return InstallAndActivityUrl(m_nInstallType == 1 ? kAtInstallType1 : kAtInstall);
}

std::wstring CStatistics::ActivityBeaconUrl() const {
    return InstallAndActivityUrl(m_bAutoRun ? kAtActivityAutoRun : kAtActivity);
}

std::wstring CStatistics::UninstallBeaconUrl() const {
    // "id=2&gid=%s&e1=%s&e2=%s&e3=%s&e4=%s&e5=%s&e6=%d&e7=%d&e8=%d&e9=%s&at=%d".
    const std::wstring today = FormatLocalTime(L"%Y-%m-%d");
    // The install time is made with the same year-month-day form in local time, so an uninstall on
    // the day of installation sends 1 and one on a later day sends 2.
    const int e7 = m_strInstallTime.find(today) != std::wstring::npos ? 1 : 2;
    const std::wstring refer = m_pHost != nullptr ? m_pHost->GetRefer() : std::wstring();
    const std::wstring uid = m_pHost != nullptr ? m_pHost->GetUID() : std::wstring();
    return L"http://" + endpoints::StatsHost() + L"/ps.gif?id=2&gid=" + kGameId + L"&e1=" +
           Value(m_strClientTag) + L"&e2=" + Value(refer) + L"&e3=" + Value(uid) + L"&e4=" +
           Value(m_strGuid) + L"&e5=" + Value(m_strHardwareId) + L"&e6=" + Num(kE6) + L"&e7=" +
           Num(e7) + L"&e8=" + Num(m_nClientVersion) + L"&e9=" + Value(m_strInstallTime) + L"&at=" +
           Num(kAtUninstall);
}

std::wstring CStatistics::UnionReportUrl(bool platformBrowser) const {
    const std::wstring page = m_pHost != nullptr ? m_pHost->GetLastExternalUrl() : std::wstring();
    // Value would not do here: it leaves '&' alone, and the page's own query would spill into this
    // one.
    const std::wstring r = ToWide(UrlEncode(ToNarrow(page)));
    return L"http://" + endpoints::UnionStatsHost() +
           (platformBrowser ? L"/web/ajax70" : L"/web/ajax71") + L"?uId2=" +
           endpoints::UnionAccountCode() + L"&r=" + r + L"&lO=Kopagame";
}

void CStatistics::Fetch(const std::wstring& address, int32_t kind,
                        const std::wstring& fileName) const {
    // Without a host the request is dropped, and the caller is not told.
    if (m_pHost != nullptr) {
        m_pHost->FetchToTemp(address, kind, fileName);
    }
}

// Unlike the activity beacon, this one has no sent flag, so each call makes another request.
void CStatistics::SendInstallBeacon() {
    LoadInstallInfo();
    Fetch(InstallBeaconUrl(), KIND_INSTALL_BEACON, L"InstallStat.tmp");
}

void CStatistics::SendActivityBeacon() {
    if (m_bActivitySent) {
        return;
    }
    LoadInstallInfo();
    // Set before the fetch, so an attempt that is dropped or fails is not repeated by this object.
    m_bActivitySent = true;
    Fetch(ActivityBeaconUrl(), KIND_ACTIVITY_BEACON, L"ActiveStat.tmp");
}

void CStatistics::SendUninstallBeacon() {
    LoadInstallInfo();
    Fetch(UninstallBeaconUrl(), KIND_UNINSTALL_BEACON, L"UninstallStat.tmp");
}

void CStatistics::ReportUnionPlatformBrowser() {
    Fetch(UnionReportUrl(true), KIND_UNION_PLATFORM_BROWSER, L"OrloBrowser.tmp");
}

void CStatistics::ReportUnionOtherBrowser() {
    Fetch(UnionReportUrl(false), KIND_UNION_OTHER_BROWSER, L"ElseBrowser.tmp");
}
