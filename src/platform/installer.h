// Port: starting a downloaded installer so that the bytes that run are the bytes that were
// verified.
//
// The file is opened once (no symbolic link followed, a regular file on an ordinary file system
// only, not larger than the client's installer cap) and copied into a private sealed copy that
// no process can change any more; that copy is verified (platform/signature.h) and that copy is
// started. Whatever happens to the file at its path after the open (replaced, rewritten, cut)
// cannot reach what runs.
//
// The started installer runs as root and takes nothing from the user: a fixed argv[0] without a
// folder, "/" as its working folder, a small environment of its own (PATH, HOME, USER, LOGNAME,
// LANG), standard input from /dev/null and no descriptor open beyond 0 to 2 (a script keeps its
// own sealed copy as descriptor 3, which its interpreter reads). Where the kernel allows no
// executable sealed copy (vm.memfd_noexec 2) nothing is started and one line on standard error
// says so.
//
// For a client without administrator rights the same is done as root by the elevation helper
// (brisel-upgrade-helper, installed root-owned in $libexecdir/brisel/), which pkexec starts: the
// helper opens, copies, verifies and starts the file itself, so nothing the user can write
// between the check and the start is run as root. The helper is given only the file and the
// version; the trusted key, the client's version and the installer's switches are built in.
//
// On Windows (platform/win32/installer_win32.cpp) the file is not copied: it is held open so
// that nobody can write, rename or delete it or any folder above it, verified from that handle,
// and started by its own resolved path while it is held. There the elevated start is the
// installer's own, through the system ("runas").
//
// StartVerifiedAsAdministrator is the one call for an elevated start on every platform: the
// helper through pkexec on Linux, "runas" on Windows.
//
// Every call blocks its caller (never the UI thread): the elevated start until the user has
// answered the question. None waits for the installer itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform::installer {

enum class StartResult {
    Started,      // the verified copy runs
    NotVerified,  // not a file, no valid signature, or a signed version that was not accepted
    Declined,     // the user declined the elevation, or it was not authorised
    Failed,       // the file could not be read or started, or no elevation could be asked for
};

// Whether a signed version may be started; called with the version text the file was signed for.
using AcceptVersion = std::function<bool(const std::string& signedVersion)>;

// Opens, copies, verifies and, when the signed version is accepted, starts the copy with
// arguments. signedVersion receives the version of a file
// that verified, even when it was not accepted.
StartResult StartVerified(const std::wstring& path, const std::string& publisherKeyHex,
                          const AcceptVersion& accept, const std::vector<std::wstring>& arguments,
                          std::string* signedVersion = nullptr);

// Starts the installer with administrator rights, which asks the user; Declined when the user
// says no. Linux checks the file and its signed version as StartVerified does, then hands the
// file and that version to the elevation helper (StartVerifiedElevated with
// FindElevationHelper), which checks and starts it itself with the switches built into it
// (arguments are not used). Windows makes the same open, hold and checks as StartVerified and
// asks the system to start the held file ("runas"); there is no elevation helper there
// (FindElevationHelper is empty, StartVerifiedElevated fails). signedVersion as above.
StartResult StartVerifiedAsAdministrator(const std::wstring& path,
                                         const std::string& publisherKeyHex,
                                         const AcceptVersion& accept,
                                         const std::vector<std::wstring>& arguments,
                                         std::string* signedVersion = nullptr);

// Asks pkexec to run helper with the file and the version it must carry; waits until the helper
// has started the installer or refused. Failed when helper is empty.
StartResult StartVerifiedElevated(const std::wstring& helper, const std::wstring& path,
                                  const std::string& version);

// The elevation helper that pkexec may start: the first of
//   <program folder>/../libexec/brisel/brisel-upgrade-helper   (installed)
//   <program folder>/brisel-upgrade-helper                     (the build tree)
// that passes IsOnlyRootWritable. Empty when there is none.
std::wstring FindElevationHelper();

#ifndef _WIN32
// True when path is a file that StartVerified reads at all: a regular file, not a link, on an
// ordinary file system (not /proc, /sys or another view of the kernel), within the size cap.
bool IsInstallerFile(const std::string& path);
#endif

// True when path is a regular file owned by root and writable by no one else, and every folder
// above it is root's and either writable by no one else or sticky (as /tmp: no one else can
// remove or rename root's entries there) — the test FindElevationHelper applies.
bool IsOnlyRootWritable(const std::string& path);

// Exit statuses of the helper, so the client can tell a refusal from a start.
inline constexpr int kHelperStarted = 0;
inline constexpr int kHelperUsage = 2;
inline constexpr int kHelperNotVerified = 3;
inline constexpr int kHelperFailed = 4;

}  // namespace platform::installer
