// The version check and the self-upgrade: fetch the version file once per run, offer a newer
// version, fetch the installer, verify its signature and start it with the upgrade switches.
#include "app/upgrade.h"

#include <sys/stat.h>

#include <atomic>

#include <brisel_build_config.h>
#include <brisel_trusted_publisher.h>

#include "app/client.h"
#include "app/global_module.h"
#include "app/version.h"
#include "platform/shell.h"
#include "platform/signature.h"
#include "util/environment.h"
#include "util/settings.h"
#include "util/text.h"

namespace {
// Set once the version file has been asked for in this process.
std::atomic<bool> g_bVersionCheckStarted{false};
}  // namespace

int32_t VersionNumber(const std::wstring& text) {
    return TextToInt(EraseAll(text, L"."));
}

bool IsInUpgradeRange(const std::wstring& text) {
    if (text.empty()) {
        return true;
    }
    for (const std::wstring& piece : Split(L',', text)) {
        if (piece.find(L'-') == std::wstring::npos) {
            if (TextToInt(piece) == CLIENT_VERSION) {
                return true;
            }
            continue;
        }
        const std::vector<std::wstring> bounds = Split(L'-', piece);
        if (bounds.size() != 2) {
            continue;
        }
        if (TextToInt(bounds[0]) <= CLIENT_VERSION && TextToInt(bounds[1]) >= CLIENT_VERSION) {
            return true;
        }
    }
    return false;
}

bool ShouldUpgrade(const std::wstring& currentVersion, const std::wstring& upgradeRange,
                   const std::wstring& lastUpgradeVersion) {
    const int32_t latest = VersionNumber(currentVersion);
    if (latest == 0) {
        return false;
    }
    return latest > CLIENT_VERSION && VersionNumber(lastUpgradeVersion) < latest &&
           IsInUpgradeRange(upgradeRange);
}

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
    if (!QueueTransfer(m_strVersionDownLoadUrl, GetUpgraderPath(), false, KIND_INSTALLER)) {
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
    if (!ShouldUpgrade(current, range, last)) {
        return;
    }
    std::wstring text = L"检测到最新版本[" + m_strLatestVersion + L"]，确认更新！";
    // The answer does not matter: the upgrade goes on however the box was closed.
    MessageBox(m_formLogin.GetHwnd(), text, L"升级提醒", MB_OK);
    HideWindowsForUpgrade();
    DownloadInstaller();
}

// Runs on the worker thread that fetched the installer.
void CGlobalModule::OnInstallerFile(const std::wstring& path) {
    if (!platform::signature::VerifyFile(path, build_config::kTrustedPublisher)) {
        DeleteFileAt(path);
        ShowWindowsAgain();
        return;
    }
    chmod(WideToUtf8(path).c_str(), 0700);
    const std::vector<std::wstring> switches = {L"/S", L"/VXUPGRADE"};
    const bool started = IsProcessElevated() != 0
                             ? platform::shell::StartProgram(path, switches)
                             : platform::shell::StartProgramElevated(path, switches);
    if (!started) {
        ShowWindowsAgain();
        return;
    }
    WriteIniString(L"version", L"lastUpgradeVer", m_strLatestVersion, GetLastUpgradeIniPath());
    PostExitClient();
}

void CGlobalModule::HideWindowsForUpgrade() {
    m_bWindowsHiddenForUpgrade = true;
    PostMessage(m_formLogin.GetHwnd(), WM_UPGRADE_WINDOWS, 0, 0);
}

// An upgrade that cannot go on after the windows were hidden brings them back where they were,
// so the client never stays invisible with nothing to end it.
void CGlobalModule::ShowWindowsAgain() {
    if (m_bWindowsHiddenForUpgrade.exchange(false)) {
        PostMessage(m_formLogin.GetHwnd(), WM_UPGRADE_WINDOWS, 1, 0);
    }
}
