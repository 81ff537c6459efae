// Run-mode switches of the command line: case-sensitive substring tests on the whole line.
#pragma once

#include <string>
#include <vector>

enum class RunMode { Setup, Uninstall, ShowDesktop, Normal };

// The first switch that the line holds decides: "/setupsucc", "/uninstallsucc", "/ShowDeskTop".
RunMode ChooseRunMode(const std::wstring& commandLine);

// The same tests on the process's whole command line.
bool IsSetupSucc();
bool IsUninstallSucc();
bool IsShowDeskTop();

// What the arguments ask for before any run mode starts. A line that holds one of the three
// run-mode switches always runs, so nothing an installer passes changes meaning; otherwise the
// first "--help" or "--version" prints and ends. Arguments that the client does not know are
// collected for a warning and otherwise ignored.
struct StartRequest {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    std::vector<std::wstring> unknown;
};
StartRequest ReadArguments(const std::wstring& commandLine,
                           const std::vector<std::wstring>& arguments);

// The texts that --help and --version print.
std::string HelpText();
std::string VersionText();
