// The version check and the self-upgrade: fetch the version file once per run, offer a newer
// version, fetch the installer, verify its signature and start it with the upgrade switches.
#include "app/upgrade.h"

#include <atomic>

#include <brisel_build_config.h>
#include <brisel_trusted_publisher.h>

#include "app/client.h"
#include "app/global_module.h"
#include "app/version.h"
#include "platform/installer.h"
#include "platform/signature.h"
#include "system/environment.h"
#include "system/settings.h"
#include "util/text.h"

namespace {
// Set once the version file has been asked for in this process.
std::atomic<bool> g_bVersionCheckStarted{false};
}  // namespace

void CGlobalModule::StartVersionCheck() {
    // A build whose updates come from the package manager never asks for the version file.
    if (!build_config::kSelfUpgrade) {
        return;
    }
    if (g_bVersionCheckStarted.load() || m_pDownloader == nullptr) {
        return;
    }
    QueueTransfer(m_strVersionCheckUrl, GetUpgradeDir(), true, KIND_VERSION_FILE);
    g_bVersionCheckStarted = true;
}

void CGlobalModule::DownloadInstaller() {
    if (m_pDownloader == nullptr) {
        return;
    }
    m_pUpgradeCancel->store(false);
    m_nShownPercent = -1;
    if (!QueueTransfer(m_strVersionDownLoadUrl, GetUpgraderPath(), false, KIND_INSTALLER,
                       m_pUpgradeCancel)) {
        ShowWindowsAgain();
    }
}

// Runs on the worker thread that fetched the version file.
void CGlobalModule::OnVersionFile(const std::wstring& path) {
    const std::wstring current = ReadIniString(L"version", L"currentversion", L"", path);
    const std::wstring range = ReadIniString(L"version", L"upgraderange", L"", path);
    const std::wstring last =
        ReadIniString(L"version", L"lastUpgradeVer", L"", GetLastUpgradeIniPath());
    m_strLatestVersion = current;
    // A file without a current version is no version file (a captive portal's page, an error
    // page served as a success): it is not kept as the version file.
    if (current.empty()) {
        DeleteFileAt(path);
        return;
    }
    if (!ShouldUpgrade(current, range, last)) {
        return;
    }
    std::wstring text = L"检测到最新版本[" + m_strLatestVersion + L"]，确认更新！";
    // The answer does not matter: the upgrade goes on however the box was closed.
    MessageBox(m_formLogin.GetHwnd(), text, L"升级提醒", MB_OK);
    HideWindowsForUpgrade();
    DownloadInstaller();
}

// Runs on the worker thread that fetched the installer. The file is checked here first (its
// signature and the version it was signed for) so that the user is never asked to elevate a
// file that would be refused; the start itself checks again the very copy it runs.
void CGlobalModule::OnInstallerFile(const std::wstring& path) {
    namespace installer = platform::installer;
    // The download is over: its window goes, the others stay hidden while the file is started.
    PostMessage(m_formLogin.GetHwnd(), WM_UPGRADE_WINDOWS, UPGRADE_DOWNLOADED, 0);
    const std::wstring announced = m_strLatestVersion;
    const auto accept = [&](const std::string& signedVersion) {
        return AcceptsSignedVersion(signedVersion, announced);
    };
    std::string version;
    if (!platform::signature::VerifyFile(path, build_config::kTrustedPublisher, version) ||
        !accept(version)) {
        DeleteFileAt(path);
        ShowWindowsAgain();
        return;
    }
    // A 取消 that came as the last bytes arrived is still obeyed.
    if (DecideInstallerEnd(true, m_pUpgradeCancel->load()) == InstallerEnd::kDiscard) {
        DeleteFileAt(path);
        ShowWindowsAgain();
        return;
    }
    const std::vector<std::wstring> switches = {L"/S", L"/VXUPGRADE"};
    std::string started;
    installer::StartResult result = installer::StartResult::Failed;
    if (IsProcessElevated() != 0) {
        result = installer::StartVerified(path, build_config::kTrustedPublisher, accept, switches,
                                          &started);
    } else {
        // The system asks the user (pkexec and the elevation helper on Linux, "runas" on
        // Windows); what starts is signed for the version the record names.
        result = installer::StartVerifiedAsAdministrator(path, build_config::kTrustedPublisher,
                                                         accept, switches, &started);
    }
    if (result != installer::StartResult::Started) {
        if (result == installer::StartResult::NotVerified) {
            DeleteFileAt(path);  // changed since it was checked
        }
        ShowWindowsAgain();
        return;
    }
    // The record comes from the signature, never from the version file alone.
    WriteIniString(L"version", L"lastUpgradeVer", Utf8ToWide(started), GetLastUpgradeIniPath());
    PostExitClient();
}

void CGlobalModule::HideWindowsForUpgrade() {
    m_bWindowsHiddenForUpgrade = true;
    PostMessage(m_formLogin.GetHwnd(), WM_UPGRADE_WINDOWS, UPGRADE_HIDE, 0);
}

// An upgrade that cannot go on after the windows were hidden brings them back where they were,
// so the client never stays invisible with nothing to end it.
void CGlobalModule::ShowWindowsAgain() {
    if (m_bWindowsHiddenForUpgrade.exchange(false)) {
        PostMessage(m_formLogin.GetHwnd(), WM_UPGRADE_WINDOWS, UPGRADE_GIVE_BACK, 0);
    }
}

void CGlobalModule::OnInstallerProgress(int32_t percent) {
    if (m_nShownPercent.exchange(percent) != percent) {
        PostMessage(m_formLogin.GetHwnd(), WM_UPGRADE_WINDOWS, UPGRADE_PROGRESS, percent);
    }
}

void CGlobalModule::CancelUpgrade() {
    m_pUpgradeCancel->store(true);
}
