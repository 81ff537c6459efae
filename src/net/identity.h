// Machine identity: the hardware id and the adapter id, MD5 digests of texts gathered from the
// processor, the first disk serial number and the network adapter's MAC address. Computed once
// per process, on the main thread, when the statistics object loads; nothing is stored.
#pragma once

#include <cstdint>
#include <string>

#include "platform/hardware.h"
// SerialFromIdentify, SerialFromHexText and SerialFromMediaData, which the table is filled with.
#include "util/disk_serial.h"

// Digest of GetHardwareString() as 32 lower-case hexadecimal digits.
std::wstring ComputeHardwareId();
// Digest of the MAC text (empty when there is none) as 32 lower-case hexadecimal digits.
std::wstring ComputeAdapterId();

// MD5 of the text's bytes in the system code page, without a terminator, in BytesToHex form.
std::wstring IdentifierOf(const std::wstring& text);

// Processor text, then the first disk serial, then the MAC text: each only when it was
// obtained, nothing between them, at most 127 characters.
std::wstring GetHardwareString();

// Processor text "%08X-%08X-%08X-%08X" of leaf 1's EAX, EBX, ECX and EDX on the first processor.
// Returns 1 when out may be used (it stays empty when the first processor could not be used)
// and 0, with out empty, when the calling thread is limited to fewer processors than are
// online. A text once made is kept for the rest of the process and returned from then on.
int GetCpuIdString(std::wstring& out);
// The same without the process-wide cache: always asks the processor.
int ReadCpuIdString(std::wstring& out);

// MAC text (twelve upper-case hexadecimal digits of the first six address bytes) of the first
// physical adapter, else of the first adapter with a permanent address, else of the first
// adapter. False, with out empty, when there is no adapter.
bool GetMacAddress(std::wstring& out);

// An adapter counts as physical when it sits on the PCI bus and is an ethernet adapter.
bool IsPhysicalAdapter(const platform::hardware::Adapter& adapter);

// Reads the serial numbers of the machine's disks into a table and hands out the first one.
// Made for one read.
class CDiskSerialReader {
public:
    static constexpr int MAX_SERIALS = 32;
    static constexpr int SERIAL_CHARS = 64;  // at most 63 characters and a terminator

    CDiskSerialReader() = default;
    virtual ~CDiskSerialReader() = default;

    // The first serial found, at most 63 characters; false when no disk gave one.
    virtual bool ReadFirstSerial(std::wstring& out);
    // Fills the table from the serials the hardware port lists, in its order; an empty one
    // (Windows: a drive that answered with a blank serial) takes an entry of its own. True when
    // it added something.
    virtual bool ReadByKernelInfo();
    // Adds one entry with its spaces removed and cut to 63 characters. False when the table is
    // full or nothing is left of the text.
    bool AddSerial(const std::wstring& serial);

    int GetFoundCount() const { return m_nFound; }

private:
    wchar_t m_szSerials[MAX_SERIALS][SERIAL_CHARS] = {};
    int m_nFound = 0;
    int m_nNext = 0;
};
