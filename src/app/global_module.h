// The one application object: settings, the chosen user and server, the run counter, the
// transfer worker, the statistics and the windows of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/version.h"
#include "forms/window_host.h"
#include "login/form_login.h"
#include "net/http_downloader.h"
#include "net/statistics.h"
#include "platform/window.h"
#include "windows/form_back.h"

class CHttpDownloader;
class CFormQQLogin;
class CFormGame;
class CFormUpgrade;
struct DownloadRequest;

class CGlobalModule : public IBeaconHost, public ITransferHost, public IWindowHost {
public:
    CGlobalModule();
    virtual ~CGlobalModule();
    CGlobalModule(const CGlobalModule&) = delete;
    CGlobalModule& operator=(const CGlobalModule&) = delete;

    // Settings and the login page address.
    void LoadSettings();
    int32_t GetRunCount();
    std::wstring GetRefer() const { return m_strRefer; }
    std::wstring GetUID() const { return m_strUID; }
    std::wstring GetLoginUrl() const { return m_strLoginUrl; }
    std::wstring GetExplorerPath() const { return m_strExplorerPath; }
    std::wstring GetLastExternalUrl() const;
    int32_t GetTopMost() const { return m_nTopMost; }

    // External pages and the companion program.
    void OpenExternal(const std::wstring& address) override;
    std::wstring GetPayUrl() const;
    void LaunchCompanion();

    // Consumes the pending referrer, if any, as one step under its lock: true and the address
    // when an external page was opened in the platform browser since the last GET.
    bool TakePendingReferer(std::wstring& address) override;
    std::wstring GetAdapterId() const override { return m_stat.GetAdapterId(); }

    // Transfers.
    bool QueueTransfer(const std::wstring& address, const std::wstring& path, bool bNameFromUrl,
                       int32_t kind, std::shared_ptr<const std::atomic<bool>> cancel = nullptr);
    void FetchToTemp(const std::wstring& address, int32_t kind, const std::wstring& fileName);
    void StartVersionCheck() override;
    void DownloadInstaller();
    // Ends of the version file and installer transfers (worker thread).
    void OnVersionFile(const std::wstring& path);
    void OnInstallerFile(const std::wstring& path);
    // Hiding the login and background windows for the upgrade, and showing them again where
    // they were when it cannot go on; posted to the main thread.
    void HideWindowsForUpgrade();
    void ShowWindowsAgain();
    // The installer's progress (worker thread): posted to the progress window when the
    // percentage changed.
    void OnInstallerProgress(int32_t percent);
    // The player's 取消 of the installer download (main thread): the transfer stops, its part is
    // deleted and the windows come back.
    void CancelUpgrade();
    static int OnTransferEvent(void* pUserData, int32_t nKind, int32_t nStatus, int32_t nResult,
                               intptr_t pData);
    void OnTransferDone(int32_t result, int32_t kind, DownloadRequest* request);
    // Posts WM_EXIT_CLIENT to the login window through m_fnPostExitClient (set by whoever owns
    // the login window; may be called on a worker thread). Nothing happens while it is unset.
    void PostExitClient();
    std::function<void()> m_fnPostExitClient;

    // Offered every message of the loop first; true when a form handled it.
    bool PreTranslateMessage(MSG* msg);
    // The machine's network changed: handed to every window that shows a page.
    void OnNetworkChanged(bool bAvailable);

    // What the windows ask of the application.
    std::wstring WindowClass() const override { return m_szWindowClass; }
    std::wstring Title() const override { return m_szTitle; }
    bool CreateBrowser(CBrowserView& view, HWND parent, const RECT& bounds) override;
    int32_t TopMost() const override { return m_nTopMost; }
    std::wstring LoginUrl() const override { return GetLoginUrl(); }
    std::wstring PayUrl() const override { return GetPayUrl(); }
    void SetUserName(const std::wstring& userName) override { m_strUserName = userName; }
    void SetServerId(const std::wstring& serverId) override { m_strServerId = serverId; }
    void SendActivityBeacon() override { m_stat.SendActivityBeacon(); }
    void ClearCaches(std::function<void()> done) override;
    HWND BackWindow() override { return m_formBack.GetHwnd(); }
    void ShowBackWindow(bool keepPosition) override { m_formBack.ShowOnWorkArea(keepPosition); }
    HWND LoginWindow() override { return m_formLogin.GetHwnd(); }
    CBrowserView* LoginView() override { return &m_formLogin.View(); }
    HWND SocialWindow() override;

    // Forms whose windows are gone are released once the loop is back at the top, since the
    // form may still be on the call stack when its window is destroyed.
    void RetireForm(CVXForm* form);
    void ReleaseRetiredForms();

    HINSTANCE m_hInstance = nullptr;
    std::wstring m_szTitle;        // string resource 103, at most 99 characters
    std::wstring m_szWindowClass;  // string resource 109, at most 99 characters
    CFormBack m_formBack{*this};
    CFormLogin m_formLogin{*this};
    CFormQQLogin* m_pFormQQLogin = nullptr;
    CFormGame* m_pFormGame = nullptr;
    CFormUpgrade* m_pFormUpgrade = nullptr;  // while the installer downloads
    CHttpDownloader* m_pDownloader = nullptr;
    CStatistics m_stat{this, CLIENT_VERSION};
    std::wstring m_strLatestVersion;
    std::wstring m_strLoginUrl;
    std::wstring m_strVersionCheckUrl;
    std::wstring m_strVersionDownLoadUrl;
    std::wstring m_strRefer;
    std::wstring m_strUID;
    int32_t m_nTopMost = 0;
    std::wstring m_strUserName;
    std::wstring m_strServerId;
    int32_t m_nRunCount = 0;
    bool m_bPendingReferer = false;
    std::wstring m_strExplorerPath;
    std::wstring m_strLastExternalUrl;

private:
    std::vector<CVXForm*> m_retiredForms;
    std::atomic<bool> m_bWindowsHiddenForUpgrade{false};
    // The installer request's cancel, made once so that both threads may read the pointer.
    const std::shared_ptr<std::atomic<bool>> m_pUpgradeCancel =
        std::make_shared<std::atomic<bool>>(false);
    std::atomic<int32_t> m_nShownPercent{-1};
    mutable std::mutex m_refererLock;  // guards m_bPendingReferer and m_strLastExternalUrl
};

// The process's application object.
CGlobalModule& GetGlobalModule();
