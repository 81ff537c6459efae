// The version decision and the upgrade range: pure functions over the texts of the version file
// and of the signature, shared by the client and the elevation helper.
#include "app/upgrade.h"
#include "app/version.h"
#include "util/text.h"

int32_t VersionNumber(const std::wstring& text) {
    return TextToInt(EraseAll(text, L"."));
}

// Entries are read without removing dots, so the list has to say 3000, not 3.0.0.0. In
// "2900,2990-3010" the first entry fails and the second matches, both bounds being inclusive.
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
        // An entry such as "1-2-3" splits into three parts and is passed over without ending the
        // search.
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

bool AcceptsSignedVersion(const std::string& signedVersion, const std::wstring& announced) {
    const std::wstring signedText = Utf8ToWide(signedVersion);
    return !signedVersion.empty() && signedText == announced &&
           VersionNumber(signedText) > CLIENT_VERSION;
}

std::wstring UpgradeProgressText(int32_t percent) {
    const int32_t shown = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    return L"正在下载新版本：" + std::to_wstring(shown) + L"%";
}

InstallerEnd DecideInstallerEnd(bool transferred, bool cancelled) {
    if (!transferred) {
        return InstallerEnd::kGiveBack;
    }
    return cancelled ? InstallerEnd::kDiscard : InstallerEnd::kCheckAndStart;
}
