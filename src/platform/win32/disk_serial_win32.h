// The Windows backend's disk serial readers: SMART identify through the disk driver, identify
// through the SCSI miniport, and the storage driver's device descriptor or media serial. The
// device calls go through a table of functions so that tests can stand in for the drives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::win32::disks {

// Device I/O as the readers use it. A device is the system's handle, null when none.
struct DeviceIo {
    // Opens an existing device for the given access rights (GENERIC_READ and so on, 0 for
    // queries only), sharing reading and writing; null when it cannot be opened.
    std::function<void*(const std::wstring& path, uint32_t access)> open;
    // DeviceIoControl, without overlapped I/O; returned gets the answer's length.
    std::function<bool(void* device, uint32_t code, const void* in, uint32_t inSize, void* out,
                       uint32_t outSize, uint32_t& returned)>
        control;
    std::function<void(void* device)> close;
};

// The system's own device calls.
const DeviceIo& SystemDeviceIo();

// The table the readers fill, in the order found; it holds at most kMaxSerials entries, each
// cut to 63 characters. An entry may be empty: a drive whose identify data had a blank serial.
inline constexpr std::size_t kMaxSerials = 32;
using SerialTable = std::vector<std::wstring>;

// Each reader tries drives (controllers) 0 to 15 in order and adds every serial it finds until
// the table is full.
// SMART identify of "\\.\PhysicalDriveN", opened for reading and writing. True when a drive
// answered the identify command.
bool ReadBySmart(const DeviceIo& io, SerialTable& table);
// Identify through the miniport of "\\.\ScsiN:", drives 0 and 1 of each. True when it added an
// entry.
bool ReadByScsiMiniport(const DeviceIo& io, SerialTable& table);
// The device descriptor's serial text of "\\.\PhysicalDriveN", opened without access rights,
// else the media serial number. True when it added an entry.
bool ReadByStorageQuery(const DeviceIo& io, SerialTable& table);

// The readers in turn: SMART, when it found nothing the SCSI miniport, when that found nothing
// the storage query.
SerialTable ReadSerials(const DeviceIo& io);

// The device calls DiskSerials() reads through: the system's unless a test set others; null
// puts the system's back. A table set here must outlive its use.
void SetDeviceIo(const DeviceIo* io);
const DeviceIo& CurrentDeviceIo();

}  // namespace platform::win32::disks
