// The document mode of the WebBrowser control. Without a browser-emulation value for the
// program the control renders pages as IE 7 would; the per-user value under
// HKCU\Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION,
// named by the program's file name, gives IE 11's standards mode (11001). The control reads it
// once per process, when it is first made, so it is written before that.
#pragma once

#include <string>

namespace platform::win32::web {

inline constexpr unsigned long kEmulationIe11Edge = 11001;
inline constexpr const wchar_t kEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// The value's name for a program at modulePath: its file name (after the last '\' or '/'),
// empty when there is none. The control looks the name up as it stands, case-insensitively.
std::wstring EmulationValueName(const std::wstring& modulePath);

// Sets the value named valueName to IE 11's standards mode, unless it is that already; true
// when it is in place.
bool WriteEmulationValue(const std::wstring& valueName);

// Writes the value for the running program, once per process; true when it is in place.
bool EnsureIe11DocumentMode();

}  // namespace platform::win32::web
