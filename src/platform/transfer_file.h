// Port: the output files of transfers. Any thread.
//
// A transfer writes to a fixed name, often in the shared temporary folder, and may run as root.
// So a name is only ever written when it is free or holds a plain file of the caller's own:
// a link is never followed, and a file of another user, a file with a second name (hard link),
// a folder, a device or a pipe is never opened for writing, emptied or removed. The Linux
// backend is platform/linux/http_transfer_file.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::transfer_file {

// A file being written from its start.
class IOutput {
public:
    virtual ~IOutput() = default;
    // Writes all bytes; false when not all of them could be written.
    virtual bool Write(const uint8_t* data, std::size_t size) = 0;
    // Closes the file; false when what was written may not have reached it. Called once.
    virtual bool Close() = 0;
};

// Creates the file, or empties an older file of the caller's own of that name. Null when the
// name is taken by anything else, or the file cannot be made.
std::unique_ptr<IOutput> Create(const std::wstring& path);

// Removes what the name holds when it is the caller's own and not a folder (a link of one's own
// is removed itself, its target is not touched). False when nothing was removed.
bool RemoveOwn(const std::wstring& path);

}  // namespace platform::transfer_file
