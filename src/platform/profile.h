// Port: ini files with the semantics of the Windows profile functions.
//
// Reading: section and key names match without regard to case, the first match wins, white
// space around names and values is dropped, a value in matching quotes loses them, other lines
// are ignored, a UTF-8 byte-order mark is accepted. A missing, unreadable or damaged file reads
// as empty. Writing replaces the key's value where it stands, or adds the key at the end of its
// section, or the section at the end of the file; every other line survives unchanged. A write
// goes to a temporary file beside the old one and is renamed over it.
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

}  // namespace platform::profile
