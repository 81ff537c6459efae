// The statistics object: the installation's identity and the install, activity and uninstall
// beacons to the platform's collector, and the browser-union reports of opened pages.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// What the statistics need from the application: two settings, the last external page, and
// the common request that saves an answer in the temporary folder.
class IBeaconHost {
public:
    virtual ~IBeaconHost() = default;
    virtual std::wstring GetRefer() const = 0;
    virtual std::wstring GetUID() const = 0;
    virtual std::wstring GetLastExternalUrl() const = 0;
    virtual void FetchToTemp(const std::wstring& address, int32_t kind,
                             const std::wstring& fileName) = 0;
};

// Request kinds of the beacons and reports.
inline constexpr int32_t KIND_INSTALL_BEACON = 3;
inline constexpr int32_t KIND_UNINSTALL_BEACON = 4;
inline constexpr int32_t KIND_ACTIVITY_BEACON = 5;
inline constexpr int32_t KIND_UNION_PLATFORM_BROWSER = 7;
inline constexpr int32_t KIND_UNION_OTHER_BROWSER = 8;

// Copyable by value: a copy keeps the same host and shares nothing else.
class CStatistics {
public:
    // clientVersion is the number sent as e8.
    CStatistics(IBeaconHost* host, int32_t clientVersion)
        : m_pHost(host), m_nClientVersion(clientVersion) {}
    CStatistics(const CStatistics& other);
    CStatistics& operator=(const CStatistics& other);
    ~CStatistics() = default;

    // Fills the identity once per process: GUID and install time (made and stored when the
    // settings file has none), install type, "/autorun", hardware and adapter ids.
    void LoadInstallInfo();
    void SendInstallBeacon();
    // Sends only the first time in a run.
    void SendActivityBeacon();
    void SendUninstallBeacon();
    // A copy of the adapter id; safe on any thread.
    std::wstring GetAdapterId() const;

    // Reports the last external page as opened in the platform browser or in another one.
    void ReportUnionPlatformBrowser();
    void ReportUnionOtherBrowser();

    // The addresses, as the operations above send them.
    std::wstring InstallBeaconUrl() const;
    std::wstring ActivityBeaconUrl() const;
    std::wstring UninstallBeaconUrl() const;
    std::wstring UnionReportUrl(bool platformBrowser) const;

    bool m_bLoaded = false;
    std::wstring m_strGuid;
    bool m_bAutoRun = false;
    std::wstring m_strHardwareId;
    std::wstring m_strInstallTime;
    std::wstring m_strClientTag = L"wd";
    int32_t m_nInstallType = 0;
    bool m_bActivitySent = false;

private:
    void Fetch(const std::wstring& address, int32_t kind, const std::wstring& fileName) const;
    std::wstring InstallAndActivityUrl(int at) const;

    // Written once on the main thread, read by transfer workers for the cookie.
    std::wstring m_strAdapterId;
    mutable std::mutex m_adapterLock;
    IBeaconHost* m_pHost = nullptr;
    int32_t m_nClientVersion = 0;
};
