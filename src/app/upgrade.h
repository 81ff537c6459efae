// The version test and the upgrade range: plain decisions over the texts of the version file.
#pragma once

#include <cstdint>
#include <string>

// Request kinds of the version file and the installer.
inline constexpr int32_t KIND_VERSION_FILE = 0;
inline constexpr int32_t KIND_INSTALLER = 1;

// A dotted version text as a number: the dots removed, then read as a decimal integer
// ("3.0.1.0" gives 3010, "3.1" gives 31, text without leading digits gives 0).
int32_t VersionNumber(const std::wstring& text);

// True when the client's own version lies in the comma-separated list of single numbers and
// "low-high" ranges; an empty list allows every version.
bool IsInUpgradeRange(const std::wstring& text);

// The whole version decision: a newer version than the client's, not yet handed to the
// installer (lastUpgradeVer), whose range includes the client.
bool ShouldUpgrade(const std::wstring& currentVersion, const std::wstring& upgradeRange,
                   const std::wstring& lastUpgradeVersion);

// Whether an installer signed for signedVersion may be started when the version file announced
// announced: only the very version announced, and only one newer than the client. An installer
// signed for an older version (a rollback) or for another one (a record poisoned with a version
// never signed) is refused.
bool AcceptsSignedVersion(const std::string& signedVersion, const std::wstring& announced);

// The whole installer transfer is bounded as well as its stalls: it must arrive at an average
// of at least this many bytes a second over its announced length, after a grace for the
// connection and the server's first answer (a 200 MB installer may take about 1 h 45 min, the
// largest one allowed about 2 h 20 min).
inline constexpr uint32_t kInstallerMinAverageRate = 32 * 1024;
inline constexpr uint32_t kInstallerRateGraceSeconds = 120;

// The text of the download's progress window for a percentage of the announced length.
std::wstring UpgradeProgressText(int32_t percent);
// The progress window's text once the player has asked to cancel.
inline constexpr wchar_t kUpgradeCancellingText[] = L"正在取消更新...";

// What follows the end of the installer's transfer, given whether the whole file arrived and
// whether the player has asked to cancel: the file is checked and started; or a whole file that
// arrived as the player cancelled is deleted unstarted and the windows come back; or (a failed
// or cancelled transfer, whose part the worker deletes) the windows come back.
enum class InstallerEnd { kCheckAndStart, kDiscard, kGiveBack };
InstallerEnd DecideInstallerEnd(bool transferred, bool cancelled);
