// Disk serial numbers from the forms drives answer in: ATA identify words, a storage
// descriptor's hexadecimal serial text and a media serial answer. Pure text work, shared by the
// hardware backends that read the drives and by machine identity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A serial text keeps at most this many characters.
inline constexpr size_t kMaxSerialChars = 63;

// The first kMaxSerialChars characters of a serial.
std::wstring CutSerial(std::wstring serial);

// Serial of ten identify words: each word's high byte, then its low byte, becomes a character;
// spaces are dropped and a zero byte ends the text.
std::wstring SerialFromIdentify(const uint16_t (&words)[10]);
// Serial of a device descriptor's hexadecimal serial text, four characters at a time, the
// second pair of each group first; zero bytes and spaces are dropped.
std::wstring SerialFromHexText(const std::string& text);
// Serial of a media serial answer: every fourth character from the first, spaces dropped.
std::wstring SerialFromMediaData(const std::string& text);
