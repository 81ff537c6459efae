#include "app/global_module.h"

#include <cstdint>
#include <new>

#include "app/client.h"
#include "app/login_url.h"
#include "app/run_mode.h"
#include "forms/app_messages.h"
#include "system/environment.h"
#include "system/settings.h"
#include "util/endpoints.h"
#include "util/text.h"

namespace {
CGlobalModule* g_pModule = nullptr;
}

// The pointer is dereferenced unchecked, so this may be called only while a module exists.
CGlobalModule& GetGlobalModule() {
    return *g_pModule;
}

CGlobalModule::CGlobalModule() {
    // Member initialisers run before this line, so they must not call GetGlobalModule.
    g_pModule = this;
    LoadSettings();
    // The worker's threads start with its first request.
    m_pDownloader = new (std::nothrow) CHttpDownloader(this);
    // Transfer ends (worker threads) reach the login window only by posting.
    m_fnPostExitClient = [this] { PostMessage(m_formLogin.GetHwnd(), WM_EXIT_CLIENT, 0, 0); };
}

CGlobalModule::~CGlobalModule() {
    if (m_pDownloader != nullptr) {
        // Queued requests carry this object as callback data, so the worker stops while the
        // members still exist.
        m_pDownloader->StopAll();
        delete m_pDownloader;
        m_pDownloader = nullptr;
    }
    if (g_pModule == this) {
        g_pModule = nullptr;
    }
}

void CGlobalModule::LoadSettings() {
    m_nRunCount = 0;
    m_strLoginUrl = LoginPageBaseUrl();
    const std::wstring download = L"http://" + endpoints::DownloadHost();
    m_strVersionCheckUrl =
        ReadIniString(L"Common", L"VersionCheck", download + L"/Orlo/vmqt/official/app.ini");
    m_strVersionDownLoadUrl = ReadIniString(L"Common", L"VersionDownLoad",
                                            download + L"/Orlo/vmqt/official/Orlovmqt.exe");
    m_strRefer = ReadIniString(L"Common", L"Refer", L"Orlohub");
    m_strUID = ReadIniString(L"Common", L"UID", L"vmqt");
    m_nTopMost = ReadIniInt(L"Common", L"TopMost", 0);
    m_strExplorerPath = LookupExplorerPath(kPathSeparator + std::wstring(L"OrloExplorer.exe"));
    {
        std::lock_guard<std::mutex> lock(m_refererLock);
        m_bPendingReferer = false;
        m_strLastExternalUrl.clear();
    }
    const IniUpdateLock update;  // the install time and the run count are made by one start
    std::wstring installTime = ReadIniString(L"Install", L"InstallTime", L"");
    if (installTime.empty()) {
        installTime = FormatLocalTime(L"%Y-%m-%d %H:%M:%S");
        WriteIniString(L"Install", L"InstallTime", installTime);
    }
    const int32_t runCount = GetRunCount();
    m_strLoginUrl = ComposeLoginUrl(m_strLoginUrl, m_strRefer, m_strUID, installTime, runCount,
                                    FormatLocalTime(L"%Y%m%d%H%M%S"));
}

int32_t CGlobalModule::GetRunCount() {
    if (m_nRunCount != 0) {
        return m_nRunCount;
    }
    if (IsSetupSucc() || IsShowDeskTop()) {
        return m_nRunCount;
    }
    const IniUpdateLock update;  // a start beside this one never takes the same number
    // The count saturates at its largest value. 0 stands for "not read yet", so a stored -1
    // counts on to 1 rather than being read and advanced a second time.
    const int32_t stored = ReadIniInt(L"Common", L"RunCount", 0);
    m_nRunCount = stored == INT32_MAX ? INT32_MAX : stored + 1;
    if (m_nRunCount == 0) {
        m_nRunCount = 1;
    }
    WriteIniString(L"Common", L"RunCount", std::to_wstring(m_nRunCount));
    return m_nRunCount;
}

std::wstring CGlobalModule::GetLastExternalUrl() const {
    std::lock_guard<std::mutex> lock(m_refererLock);
    return m_strLastExternalUrl;
}
