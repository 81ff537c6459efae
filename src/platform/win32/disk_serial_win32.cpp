// The disk serial readers over the disk, SCSI port and storage drivers' control codes, with the
// SDK's records where it has them and byte offsets where it has not.
#include "platform/win32/disk_serial_win32.h"

#include "platform/win32/system.h"

// (The control codes after windows.h; the SCSI port's records after the control codes.)
#include <winioctl.h>

#include <ntddscsi.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "util/disk_serial.h"

namespace platform::win32::disks {
namespace {

constexpr int kDrives = 16;
constexpr int kMiniportDrives = 2;

// The control codes the readers send.
static_assert(SMART_GET_VERSION == 0x74080);
static_assert(SMART_RCV_DRIVE_DATA == 0x7C088);
static_assert(IOCTL_SCSI_MINIPORT == 0x4D008);
static_assert(IOCTL_STORAGE_QUERY_PROPERTY == 0x2D1400);
static_assert(IOCTL_STORAGE_GET_MEDIA_SERIAL_NUMBER == 0x2D0C10);
// The miniport's identify request, (FILE_DEVICE_SCSI << 16) + 0x0501; only the driver kit's
// headers name it.
constexpr ULONG kMiniportIdentify = 0x1B0501;
constexpr char kMiniportSignature[8] = {'S', 'C', 'S', 'I', 'D', 'I', 'S', 'K'};
constexpr ULONG kMiniportTimeout = 10000;

// SMART: the version record, the command record without the placeholder byte of its data, and
// the answer's status header before the identify data.
static_assert(sizeof(GETVERSIONINPARAMS) == 24);
static_assert(offsetof(GETVERSIONINPARAMS, bIDEDeviceMap) == 3);
constexpr DWORD kCommandSize = sizeof(SENDCMDINPARAMS) - 1;
static_assert(kCommandSize == 32);
static_assert(offsetof(SENDCMDINPARAMS, irDriveRegs) == 4 &&
              offsetof(SENDCMDINPARAMS, bDriveNumber) == 12);
constexpr DWORD kIdentifyOffset = offsetof(SENDCMDOUTPARAMS, bBuffer);
static_assert(kIdentifyOffset == 16);
constexpr DWORD kIdentifySize = IDENTIFY_BUFFER_SIZE;
static_assert(kIdentifySize == 512);
constexpr DWORD kSmartAnswerSize = kIdentifyOffset + kIdentifySize;
static_assert(kSmartAnswerSize == 528);

// The miniport request: the control header, then a command record whose answer (status header
// and identify data) is written over it.
static_assert(sizeof(SRB_IO_CONTROL) == 28);
constexpr DWORD kMiniportLength = sizeof(SENDCMDOUTPARAMS) + kIdentifySize;
static_assert(kMiniportLength == 529);
constexpr DWORD kMiniportBufferSize = sizeof(SRB_IO_CONTROL) + kMiniportLength;
static_assert(kMiniportBufferSize == 557);
constexpr DWORD kMiniportInputSize = sizeof(SRB_IO_CONTROL) + kCommandSize;
static_assert(kMiniportInputSize == 60);

// The storage driver: the property query, the descriptor's serial offset, and the media
// serial answer (length, result and two reserved words, then the serial's bytes), which the
// SDK no longer declares.
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 12);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset) == 24);
constexpr DWORD kStorageBufferSize = 8192;
constexpr std::size_t kMediaSerialOffset = 16;

// In the identify data: the serial number is words 10 to 19, the model number begins at byte 54.
constexpr std::size_t kSerialWordsOffset = 20;
constexpr std::size_t kModelOffset = 54;

std::mutex g_lock;
const DeviceIo* g_io = nullptr;

// An open device, closed when it goes.
class Device {
public:
    Device(const DeviceIo& io, const std::wstring& path, uint32_t access)
        : m_io(io), m_handle(io.open(path, access)) {}
    ~Device() {
        if (m_handle != nullptr) {
            m_io.close(m_handle);
        }
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool IsOpen() const { return m_handle != nullptr; }
    bool Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize) {
        uint32_t returned = 0;
        return m_io.control(m_handle, code, in, inSize, out, outSize, returned);
    }

private:
    const DeviceIo& m_io;
    void* m_handle;
};

std::wstring DrivePath(int drive) {
    return L"\\\\.\\PhysicalDrive" + std::to_wstring(drive);
}

std::wstring ControllerPath(int controller) {
    return L"\\\\.\\Scsi" + std::to_wstring(controller) + L":";
}

// The serial words of identify data, which holds its words low byte first.
std::wstring SerialOfIdentify(const BYTE* identify) {
    uint16_t words[10];
    for (int i = 0; i < 10; ++i) {
        const BYTE* word = identify + kSerialWordsOffset + 2 * i;
        words[i] = uint16_t(word[0] | word[1] << 8);
    }
    return SerialFromIdentify(words);
}

bool IsFull(const SerialTable& table) {
    return table.size() >= kMaxSerials;
}

bool Add(SerialTable& table, std::wstring serial) {
    if (IsFull(table)) {
        return false;
    }
    table.push_back(CutSerial(std::move(serial)));
    return true;
}

// A storage driver's serial counts when it begins with an ASCII letter or digit.
bool AddCandidate(SerialTable& table, std::wstring serial) {
    if (serial.empty()) {
        return false;
    }
    const wchar_t first = serial.front();
    if (!((first >= L'0' && first <= L'9') || (first >= L'A' && first <= L'Z') ||
          (first >= L'a' && first <= L'z'))) {
        return false;
    }
    return Add(table, std::move(serial));
}

// The narrow text at an offset of an answer, up to a zero byte or the answer's end.
std::string TextAt(const std::vector<BYTE>& buffer, std::size_t offset) {
    if (offset >= buffer.size()) {
        return std::string();
    }
    const char* begin = reinterpret_cast<const char*>(buffer.data()) + offset;
    return std::string(begin, strnlen(begin, buffer.size() - offset));
}

}  // namespace

const DeviceIo& SystemDeviceIo() {
    static const DeviceIo io{
        [](const std::wstring& path, uint32_t access) -> void* {
            HANDLE device = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
            return device == INVALID_HANDLE_VALUE ? nullptr : device;
        },
        [](void* device, uint32_t code, const void* in, uint32_t inSize, void* out,
           uint32_t outSize, uint32_t& returned) {
            DWORD bytes = 0;
            const BOOL ok = DeviceIoControl(device, code, const_cast<void*>(in), inSize, out,
                                            outSize, &bytes, nullptr);
            returned = bytes;
            return ok != FALSE;
        },
        [](void* device) { CloseHandle(device); }};
    return io;
}

bool ReadBySmart(const DeviceIo& io, SerialTable& table) {
    bool answered = false;
    for (int d = 0; d < kDrives && !IsFull(table); ++d) {
        Device drive(io, DrivePath(d), GENERIC_READ | GENERIC_WRITE);
        if (!drive.IsOpen()) {
            continue;
        }
        GETVERSIONINPARAMS version{};
        if (!drive.Control(SMART_GET_VERSION, nullptr, 0, &version, sizeof(version)) ||
            version.bIDEDeviceMap == 0) {
            continue;
        }
        SENDCMDINPARAMS command{};
        command.cBufferSize = kIdentifySize;
        command.irDriveRegs.bSectorCountReg = 1;
        command.irDriveRegs.bDriveHeadReg = BYTE(0xA0 | ((d & 1) << 4));
        // The device map has a bit per drive for ATA (0 to 3) and one for ATAPI (4 to 7).
        command.irDriveRegs.bCommandReg =
            ((version.bIDEDeviceMap >> d) & 0x10) != 0 ? ATAPI_ID_CMD : ID_CMD;
        command.bDriveNumber = BYTE(d);
        BYTE answer[kSmartAnswerSize] = {};
        if (drive.Control(SMART_RCV_DRIVE_DATA, &command, kCommandSize, answer, sizeof(answer))) {
            answered = true;
            Add(table, SerialOfIdentify(answer + kIdentifyOffset));
        }
    }
    return answered;
}

bool ReadByScsiMiniport(const DeviceIo& io, SerialTable& table) {
    bool added = false;
    for (int c = 0; c < kDrives && !IsFull(table); ++c) {
        Device controller(io, ControllerPath(c), GENERIC_READ | GENERIC_WRITE);
        if (!controller.IsOpen()) {
            continue;
        }
        for (int d = 0; d < kMiniportDrives && !IsFull(table); ++d) {
            BYTE buffer[kMiniportBufferSize] = {};
            SRB_IO_CONTROL header{};
            header.HeaderLength = sizeof(SRB_IO_CONTROL);
            std::memcpy(header.Signature, kMiniportSignature, sizeof(header.Signature));
            header.Timeout = kMiniportTimeout;
            header.ControlCode = kMiniportIdentify;
            header.Length = kMiniportLength;
            std::memcpy(buffer, &header, sizeof(header));
            SENDCMDINPARAMS command{};
            command.irDriveRegs.bCommandReg = ID_CMD;
            command.bDriveNumber = BYTE(d);
            std::memcpy(buffer + sizeof(header), &command, kCommandSize);
            if (!controller.Control(IOCTL_SCSI_MINIPORT, buffer, kMiniportInputSize, buffer,
                                    sizeof(buffer))) {
                continue;
            }
            const BYTE* identify = buffer + sizeof(header) + kIdentifyOffset;
            // No model number: no drive at this place.
            if (identify[kModelOffset] != 0) {
                added = Add(table, SerialOfIdentify(identify)) || added;
            }
        }
    }
    return added;
}

bool ReadByStorageQuery(const DeviceIo& io, SerialTable& table) {
    bool added = false;
    std::vector<BYTE> buffer(kStorageBufferSize);
    for (int d = 0; d < kDrives && !IsFull(table); ++d) {
        Device drive(io, DrivePath(d), 0);
        if (!drive.IsOpen()) {
            continue;
        }
        bool took = false;
        STORAGE_PROPERTY_QUERY query{};
        query.PropertyId = StorageDeviceProperty;
        query.QueryType = PropertyStandardQuery;
        std::fill(buffer.begin(), buffer.end(), BYTE{0});
        if (drive.Control(IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer.data(),
                          kStorageBufferSize)) {
            STORAGE_DEVICE_DESCRIPTOR descriptor{};
            std::memcpy(&descriptor, buffer.data(), sizeof(descriptor));
            took = AddCandidate(table,
                                SerialFromHexText(TextAt(buffer, descriptor.SerialNumberOffset)));
        }
        if (!took) {
            std::fill(buffer.begin(), buffer.end(), BYTE{0});
            if (drive.Control(IOCTL_STORAGE_GET_MEDIA_SERIAL_NUMBER, nullptr, 0, buffer.data(),
                              kStorageBufferSize)) {
                took = AddCandidate(table, SerialFromMediaData(TextAt(buffer, kMediaSerialOffset)));
            }
        }
        added = took || added;
    }
    return added;
}

SerialTable ReadSerials(const DeviceIo& io) {
    SerialTable table;
    if (!ReadBySmart(io, table) && !ReadByScsiMiniport(io, table)) {
        ReadByStorageQuery(io, table);
    }
    return table;
}

void SetDeviceIo(const DeviceIo* io) {
    const std::lock_guard<std::mutex> hold(g_lock);
    g_io = io;
}

const DeviceIo& CurrentDeviceIo() {
    const std::lock_guard<std::mutex> hold(g_lock);
    return g_io != nullptr ? *g_io : SystemDeviceIo();
}

}  // namespace platform::win32::disks
