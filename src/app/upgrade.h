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
