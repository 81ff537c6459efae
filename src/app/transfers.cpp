// The common request of the statistics and the completion handling of the transfers.
#include <brisel_build_config.h>

#include <utility>

#include "app/global_module.h"
#include "app/upgrade.h"
#include "system/environment.h"

namespace {

// The version file and the collectors' answers are small; anything larger is not one of them.
constexpr uint32_t kMaxSmallAnswerBytes = 64 * 1024;
// The statistics requests end within this time, so that the silent install and uninstall runs
// that wait for their beacon always end.
constexpr int32_t kStatisticsSeconds = 8;

void BoundByKind(DownloadRequest& request) {
    switch (request.nKind) {
        case KIND_VERSION_FILE:
            request.nMaxLength = kMaxSmallAnswerBytes;
            break;
        case KIND_INSTALLER:
            request.nMaxLength = static_cast<uint32_t>(build_config::kMaxInstallerBytes);
            request.nMinAverageRate = kInstallerMinAverageRate;
            request.nRateGraceSeconds = kInstallerRateGraceSeconds;
            break;
        case KIND_INSTALL_BEACON:
        case KIND_UNINSTALL_BEACON:
        case KIND_ACTIVITY_BEACON:
        case KIND_UNION_PLATFORM_BROWSER:
        case KIND_UNION_OTHER_BROWSER:
        default:
            request.nMaxLength = kMaxSmallAnswerBytes;
            request.nTimeLimitSeconds = kStatisticsSeconds;
            break;
    }
}

}  // namespace

void CGlobalModule::FetchToTemp(const std::wstring& address, int32_t kind,
                                const std::wstring& fileName) {
    QueueTransfer(address, GetTempDir() + fileName, fileName.empty(), kind);
}

// Every request of the client: no body, no retry, no unique name, the output deleted when the
// transfer fails, its size and time bounded by its kind, and its end reported to
// OnTransferEvent.
bool CGlobalModule::QueueTransfer(const std::wstring& address, const std::wstring& path,
                                  bool bNameFromUrl, int32_t kind,
                                  std::shared_ptr<const std::atomic<bool>> cancel) {
    if (m_pDownloader == nullptr) {
        return false;
    }
    if (!m_pDownloader->IsStarted()) {
        m_pDownloader->Start();
    }
    DownloadRequest request;
    request.strUrl = address;
    request.strFilePath = path;
    request.bNameFromUrl = bNameFromUrl ? 1 : 0;
    request.bUniqueName = 0;
    request.bDeleteOnFail = 1;
    request.nRetry = 0;
    request.nKind = kind;
    request.pfnCallback = &CGlobalModule::OnTransferEvent;
    request.pUserData = this;
    request.pCancel = std::move(cancel);
    BoundByKind(request);
    return m_pDownloader->AddRequest(request);
}

int CGlobalModule::OnTransferEvent(void* pUserData, int32_t nKind, int32_t nStatus, int32_t nResult,
                                   intptr_t pData) {
    if (pUserData == nullptr) {
        return 0;
    }
    auto* module = static_cast<CGlobalModule*>(pUserData);
    if (nStatus == DL_STATUS_END) {
        module->OnTransferDone(nResult, nKind, reinterpret_cast<DownloadRequest*>(pData));
    } else if (nStatus == DL_STATUS_PROGRESS && nKind == KIND_INSTALLER) {
        module->OnInstallerProgress(static_cast<int32_t>(pData));
    }
    return 0;
}

void CGlobalModule::OnTransferDone(int32_t result, int32_t kind, DownloadRequest* request) {
    switch (kind) {
        case KIND_VERSION_FILE:
            if (result == DL_OK && request != nullptr) {
                OnVersionFile(request->strFilePath);
            }
            break;
        case KIND_INSTALLER:
            switch (DecideInstallerEnd(result == DL_OK && request != nullptr,
                                       m_pUpgradeCancel->load())) {
                case InstallerEnd::kCheckAndStart:
                    OnInstallerFile(request->strFilePath);
                    break;
                case InstallerEnd::kDiscard:
                    DeleteFileAt(request->strFilePath);
                    ShowWindowsAgain();
                    break;
                case InstallerEnd::kGiveBack:
                    ShowWindowsAgain();  // the worker deletes the part
                    break;
            }
            break;
        case KIND_INSTALL_BEACON:
        case KIND_UNINSTALL_BEACON:
            // The silent install and uninstall runs end with their beacon, whatever its result.
            PostExitClient();
            break;
        case KIND_ACTIVITY_BEACON:
        case KIND_UNION_PLATFORM_BROWSER:
        case KIND_UNION_OTHER_BROWSER:
        default:
            break;
    }
}

void CGlobalModule::PostExitClient() {
    if (m_fnPostExitClient) {
        m_fnPostExitClient();
    }
}
