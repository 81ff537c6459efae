// Port: ini files with the semantics of the Windows profile functions.
//
// Reading: section and key names match without regard to case, the first match wins, white
// space around names and values is dropped, a value in matching quotes loses them, comments
// (';', '#') and blank lines are ignored, a UTF-8 byte-order mark is accepted. Any other line is
// a key: one without '=' has no value, reads as missing and hides later lines of that key. A
// missing, unreadable or damaged file reads as empty. Writing replaces the key's value where it
// stands, or adds the key at the end of its section, or the section at the end of the file; every
// other line survives unchanged. A write goes to a temporary file beside the old one and is renamed
// over it.
//
// Lines end at "\r\n", "\r" or "\n". Only the first section of a name is searched and written;
// a header's name ends at its last ']', a line "[name" without one is no header, and the lines
// before the first header are the first section without a name. A NUL ends a value (before its
// quotes are taken off). Trailing spaces of a default are dropped, all but its first character.
// UTF-8 (with or without its mark) and UTF-16 files with a byte-order mark (little or big endian)
// are read, and written back in their own encoding; a stray last byte of a UTF-16 file is the
// character of that number, written as a whole unit.
//
// Every write holds the lock beside the file ("<file>.lock": flock, on Windows LockFileEx) while
// it reads, changes and replaces it, and a caller that reads a value to compute the one it
// writes holds a FileLock around both, so writes of several processes are never lost. A
// symbolic link is written through to its target. A file that may not be written (no write
// permission, or no write bit at all; on Windows the read-only attribute) is left as it is and
// the write fails. Temporary files of writes that never finished are removed by the next write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::profile {

// The key's text (cut to bufferUnits - 1 characters), or defaultValue when the key is missing.
std::wstring GetString(const std::wstring& section, const std::wstring& key,
                       const std::wstring& defaultValue, const std::wstring& path,
                       std::size_t bufferUnits = 260);

// The key's value read as a decimal integer (0 for text that does not start with digits), or
// defaultValue when the key is missing or empty.
int32_t GetInt(const std::wstring& section, const std::wstring& key, int32_t defaultValue,
               const std::wstring& path);

// Stores value under [section] key; false when the file could not be written.
bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                 const std::wstring& path);

// Holds the lock of the ini file at path (links followed) for its lifetime; writes to that file
// from the same thread go on under it. Waits up to a few seconds for another process; Held() is
// false when the lock could not be had (writes would then fail as well).
class FileLock {
public:
    explicit FileLock(const std::wstring& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return held_; }

private:
    std::string file_;
    bool held_;
};

}  // namespace platform::profile
