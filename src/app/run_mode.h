// Run-mode switches of the command line: case-sensitive substring tests on the whole line.
#pragma once

#include <string>

enum class RunMode { Setup, Uninstall, ShowDesktop, Normal };

// The first switch that the line holds decides: "/setupsucc", "/uninstallsucc", "/ShowDeskTop".
RunMode ChooseRunMode(const std::wstring& commandLine);

// The same tests on the process's whole command line.
bool IsSetupSucc();
bool IsUninstallSucc();
bool IsShowDeskTop();
