#include "app/run_mode.h"

#include "util/environment.h"

RunMode ChooseRunMode(const std::wstring& commandLine) {
    if (commandLine.find(L"/setupsucc") != std::wstring::npos) {
        return RunMode::Setup;
    }
    if (commandLine.find(L"/uninstallsucc") != std::wstring::npos) {
        return RunMode::Uninstall;
    }
    if (commandLine.find(L"/ShowDeskTop") != std::wstring::npos) {
        return RunMode::ShowDesktop;
    }
    return RunMode::Normal;
}

bool IsSetupSucc() {
    return GetWholeCommandLine().find(L"/setupsucc") != std::wstring::npos;
}

bool IsUninstallSucc() {
    return GetWholeCommandLine().find(L"/uninstallsucc") != std::wstring::npos;
}

bool IsShowDeskTop() {
    return GetWholeCommandLine().find(L"/ShowDeskTop") != std::wstring::npos;
}
