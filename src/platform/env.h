// Port: facts about the machine and the process. The Linux backend lives in
// platform/linux/env_linux.cpp. Paths are wide text; the backend stores them as UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace platform::env {

// The user's configuration root ($XDG_CONFIG_HOME, else $HOME/.config), no trailing separator.
std::wstring UserConfigDir();

// $TMPDIR when it is an absolute path, else "/tmp", with a trailing "/".
std::wstring TempDir();

bool PathExists(const std::wstring& path);
// Creates one folder that only this user may enter (0700 on Linux); true when it was created.
bool CreateFolder(const std::wstring& path);
// Makes an existing folder or regular file of this user's private to this user: folders 0700,
// files 0600 on Linux (Windows: the user's profile folders are private already). Never acts
// through a symbolic link; true when path is now such a folder or file.
bool KeepPrivate(const std::wstring& path);
// The same for a file, which is first created empty (0600) when it does not exist.
bool KeepPrivateFile(const std::wstring& path);
bool RemoveFile(const std::wstring& path);

// Conversion between wide text and the bytes of the locale's character set (the C and POSIX
// locales count as UTF-8). A character without an exact equivalent becomes '?'.
std::string WideToCodePage(const std::wstring& text);
std::wstring CodePageToWide(const std::string& bytes);

// Sixteen random bytes from the kernel; false when none could be had.
bool RandomBytes(uint8_t (&bytes)[16]);

// Effective user id 0.
bool IsElevated();

// Word size of the operating system from uname's machine name: 64 or 32.
int OsBits();

// Value "Path" of section "OrloExplorer" in the first "OrloExplorer/install.ini" of the XDG
// configuration directories; empty when there is none.
std::wstring ExplorerInstallPath();

// Program path and every argument as the process received them, joined by single spaces.
std::wstring CommandLine();

// Current local time through strftime; false when it cannot be formatted.
bool FormatLocalTime(const wchar_t* format, std::wstring& out);

// Writes text for whoever started the program, to its standard output, or to its standard
// error when error is true. Linux: UTF-8 on the stream. Windows, where the program has no
// console of its own: a redirected stream (a file or pipe) gets UTF-8, a console the text
// itself, and without either the console of the program that started it, when it has one.
void WriteToTerminal(const std::wstring& text, bool error);

}  // namespace platform::env
