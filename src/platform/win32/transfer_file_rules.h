// What a transfer may do with an existing name on Windows, from what an open handle tells of
// it (the handle opened on the name itself, never through a link).
#pragma once

#include <cstdint>
#include <string>

namespace platform::transfer_file {

struct EntryFacts {
    bool disk = false;     // a file of a file system, not a pipe, console or device
    bool folder = false;   // FILE_ATTRIBUTE_DIRECTORY
    bool reparse = false;  // a symbolic link, junction or other reparse point
    uint32_t links = 0;    // names of the file (hard links)
    bool own = false;      // owned by the caller's user, or by its default owner
};

// A name to empty and write: a plain file of the caller's own with no other name.
inline bool MayOverwrite(const EntryFacts& f) {
    return f.disk && !f.folder && !f.reparse && f.links == 1 && f.own;
}

// A name to remove: the caller's own and not a folder; a link of one's own (even one to a
// folder) goes itself, its target is not touched.
inline bool MayRemove(const EntryFacts& f) {
    return f.disk && f.own && (f.reparse || !f.folder);
}

// Names that reach something other than a file when opened: the device namespace (\\.\ and
// \\?\ other than a drive or a share) and the reserved device names in any folder (CON, NUL,
// COM1...), with or without an extension. Opening those alone can have effects (a pipe server
// learns who connects, a serial port toggles its lines), so they are refused before any open.
bool IsDeviceName(const std::wstring& path);

}  // namespace platform::transfer_file
