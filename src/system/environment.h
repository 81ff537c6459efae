// Environment utilities: GUID text, folders, the temporary folder, code-page conversion,
// elevation, OS word size and the platform browser's path. Thin logic over the env port.
#pragma once

#include <string>

// A new GUID as "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (upper case); empty when none can be made.
std::wstring NewGuidString();

// Creates every missing folder of an absolute path, outermost first. False for a null path or
// at the first folder that cannot be created.
bool MakeDirectories(const wchar_t* path);

// The temporary folder with a trailing separator, asked once per process; empty when none.
std::wstring GetTempDir();

// Conversions through the system code page (the locale's character set). Both return false
// and leave out alone for a null input. Characters without an exact equivalent become '?'.
bool ToNarrow(const wchar_t* text, std::string& out);
bool ToWide(const char* text, std::wstring& out);
// Convenience forms for whole strings (never fail).
std::string ToNarrow(const std::wstring& text);
std::wstring ToWide(const std::string& text);

// Non-zero when the process runs elevated (effective user id 0).
int IsProcessElevated();

// 64 or 32, the word size of the operating system.
int GetOsBits();

// The platform browser's installation folder followed by fileName, or empty when not installed.
std::wstring LookupExplorerPath(const std::wstring& fileName);

// The whole command line: program path and every argument, joined by single spaces.
std::wstring GetWholeCommandLine();

// The current local time formatted with a strftime-style format; empty when it cannot be.
std::wstring FormatLocalTime(const wchar_t* format);

// True when a file or folder exists at path.
bool PathFileExists(const std::wstring& path);

// Deletes a file; false when it could not be deleted.
bool DeleteFileAt(const std::wstring& path);
