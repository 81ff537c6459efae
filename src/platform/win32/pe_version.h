// The FileVersion text of a Windows program's version resource, read from its bytes: the PE
// headers, the resource tree (type 16, the first name, the first language) and the
// VS_VERSIONINFO block's StringFileInfo. Pure: the bytes come through a reader, every offset
// and length is checked against the file, and a damaged file gives no version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform::win32 {

// Reads exactly size bytes at offset into data; false when the file has not that many.
using ReadBytesAt = std::function<bool(uint64_t offset, void* data, size_t size)>;

// The FileVersion string of the first string table that has one, as UTF-8 without its
// terminating NUL; nothing for a file that is no PE image, has no version resource, or whose
// headers or resource tree point outside the file.
std::optional<std::string> ReadFileVersion(uint64_t fileSize, const ReadBytesAt& read);

}  // namespace platform::win32
