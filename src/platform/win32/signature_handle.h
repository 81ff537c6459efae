// Backend-internal: the installer's file opened once and held, and verification of that open
// file, so that the installer start verifies and starts the very file it holds.
#pragma once

#include <string>

#include "platform/win32/system.h"

namespace platform::signature {

// The file at path opened for reading while others may only read it: as long as the handle is
// open nobody can write it, cut it, rename it or delete it, and a writer that had it open
// already makes the open fail. No reparse point is followed (a symbolic link or junction at
// the path itself is refused), and only a regular file on a disk is kept: not a folder, a
// device or a pipe. INVALID_HANDLE_VALUE otherwise.
::HANDLE OpenHeld(const std::wstring& path);

// Verifies the file held by file (from OpenHeld), whose path is path: its Authenticode
// signature by the trusted publisher, and its version resource's FileVersion as the signed
// version. The same rules and result as VerifyFile.
bool VerifyHandle(::HANDLE file, const std::wstring& path, const std::string& publisher,
                  std::string& version);

}  // namespace platform::signature
