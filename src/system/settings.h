// The settings file "Brisel.ini" and the files beside it in the application-data folder.
// Kept low in the layers because the beacons and the upgrade read it too.
#pragma once

#include <cstdint>
#include <string>

#include "platform/profile.h"

// Profile reads and writes; an empty file means the settings file (its path is computed on
// every call). Text values are cut to 259 characters.
std::wstring ReadIniString(const std::wstring& section, const std::wstring& key,
                           const std::wstring& defaultValue, const std::wstring& file = L"");
int32_t ReadIniInt(const std::wstring& section, const std::wstring& key, int32_t defaultValue,
                   const std::wstring& file = L"");
void WriteIniString(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                    const std::wstring& file = L"");

// Held around a read and the write that depends on it (a counter, a value made once) so that
// another process cannot write the file in between; empty file as above.
class IniUpdateLock {
public:
    explicit IniUpdateLock(const std::wstring& file = L"");

private:
    platform::profile::FileLock m_lock;
};

// $XDG_CONFIG_HOME/Orlo游戏/vmqt/ (%APPDATA% on Windows) with its trailing separator; created and
// remembered on the first call of the process.
std::wstring GetAppDataDir();
std::wstring GetConfigIniPath();       // GetAppDataDir() + "Brisel.ini"
std::wstring GetUpgradeDir();          // GetAppDataDir() + "Upgrade/", created on every call
std::wstring GetLastUpgradeIniPath();  // GetUpgradeDir() + "LastUpgrade.ini"
std::wstring GetUpgraderPath();        // GetUpgradeDir() + "KopaBriselUpgrade.exe"

// Activity marker: [Common] ActiveCount is 1 once the login page has completed on this machine.
bool IsActiveCountSet();
void SetActiveCount();

// Forgets the remembered application-data folder (tests that switch $XDG_CONFIG_HOME).
void ResetAppDataDirForTests();
