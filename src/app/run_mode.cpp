#include "app/run_mode.h"

#include "app/version.h"
#include "system/environment.h"

namespace {

constexpr const wchar_t* kSwitches[] = {L"/setupsucc", L"/uninstallsucc", L"/ShowDeskTop",
                                        L"/autorun"};

// A substring test like those on the whole line, so an argument with a switch inside longer text
// counts as known.
bool HoldsSwitch(const std::wstring& argument) {
    for (const wchar_t* s : kSwitches) {
        if (argument.find(s) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The order of the tests decides, not the position in the line: "/ShowDeskTop /setupsucc" gives
// Setup.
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

StartRequest ReadArguments(const std::wstring& commandLine,
                           const std::vector<std::wstring>& arguments) {
    StartRequest request;
    // "/autorun" alone still counts as Normal, so help and version work beside it.
    const bool silent = ChooseRunMode(commandLine) != RunMode::Normal;
    for (const std::wstring& argument : arguments) {
        const bool help = argument == L"--help" || argument == L"-h";
        const bool version = argument == L"--version" || argument == L"-V";
        // Once an action is set, later ones are ignored: "--version --help" prints the version.
        if (!silent && request.action == StartRequest::Action::Run && (help || version)) {
            request.action = help ? StartRequest::Action::Help : StartRequest::Action::Version;
        }
        // Help and version words are never reported as unknown, even when a silent run ignores
        // them.
        if (!help && !version && !HoldsSwitch(argument)) {
            request.unknown.push_back(argument);
        }
    }
    return request;
}

std::string HelpText() {
    return "Usage: brisel [SWITCH]...\n"
           "The desktop client of the game Umbrath. Without a switch it shows the login window.\n"
           "\n"
           "  /setupsucc      send the install report and end, without a window\n"
           "  /uninstallsucc  send the uninstall report and end, without a window\n"
           "  /ShowDeskTop    show or hide the desktop and end\n"
           "  /autorun        mark the reports of this run as sent by an automatic start\n"
           "  -h, --help      show this help and end\n"
           "  -V, --version   show the version and end\n"
           "\n"
           "The switches starting with / are found anywhere in the command line, letter case\n"
#ifdef _WIN32
           "counting. Settings: %APPDATA%\\Orlo游戏\\vmqt\\Brisel.ini.\n";
#else
           "counting. Settings: $XDG_CONFIG_HOME/Orlo游戏/vmqt/Brisel.ini (~/.config when\n"
           "XDG_CONFIG_HOME is not set).\n";
#endif
}

// The text is joined at compile time, so BRISEL_VERSION_TEXT must be a string literal.
std::string VersionText() {
    return "brisel " BRISEL_VERSION_TEXT "\n";
}
