// The file side of the ini module (profile_ini.cpp): reading a settings file whole, replacing it
// atomically, its lock and the read-only check. Each backend implements it over its own system
// calls (linux/profile_file_posix.cpp, win32/profile_file_win32.cpp); the parsing and editing
// above it are shared.
//
// Every path here is UTF-8 text; the Windows side converts it to the wide form for each call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::profile::file {

// Files beyond this size are not settings files; they read as empty and are never rewritten.
constexpr std::uint64_t kMaxFileSize = 64 * 1024 * 1024;

enum class ReadResult { Ok, Missing, Unreadable };

// What a write keeps of the file it replaces: permissions and owner on POSIX, attributes on
// Windows. Filled by ReadForWrite.
struct Kept {
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

// The file a settings path stands for: symbolic links are followed until a name that is no link
// or does not exist yet. Empty for a loop of links or a path that cannot be resolved.
std::string Resolve(const std::wstring& path);

// Reads a whole regular file (links followed).
ReadResult Read(const std::string& file, std::string& bytes);

// Reads the file a write is about to replace: a link in its place is unreadable (it was
// resolved before). readOnly tells whether the write must be refused; kept is what the
// replacement takes over.
ReadResult ReadForWrite(const std::string& file, std::string& bytes, bool& readOnly, Kept& kept);

// Writes bytes to a new temporary file beside file, flushes it to the disk and renames it over
// file. old is what ReadForWrite kept, or null for a new file. The old file is untouched on
// failure.
bool Replace(const std::string& file, const std::string& bytes, const Kept* old);

// Removes the temporary files of earlier writes that never reached their rename. Called under
// the file's lock.
void RemoveStaleTemps(const std::string& file);

// The lock beside the file ("<file>.lock"): exclusive between processes and between threads; a
// thread that holds it may take it again. Waits LockWait() for another holder.
bool AcquireLock(const std::string& file);
void ReleaseLock(const std::string& file);

// How long AcquireLock waits for another process to finish its own write before the write gives
// up: 10 s unless changed (tests shorten it).
std::chrono::milliseconds LockWait();
void SetLockWait(std::chrono::milliseconds wait);

// Temporary names are the file's name, a dot and this many letters and digits.
constexpr std::size_t kTempSuffixChars = 6;

// A new random suffix; it always mixes upper case, lower case and digits, so that a name a person
// gives a copy ("Brisel.ini.backup") never looks like one.
std::string NewTempSuffix();
bool IsTempSuffix(std::string_view suffix);

// Whether name (a file name without its folder) is a temporary file of the file named base.
bool IsTempNameOf(std::string_view name, std::string_view base);

}  // namespace platform::profile::file
