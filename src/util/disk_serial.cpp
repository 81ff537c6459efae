#include "util/disk_serial.h"

#include "util/text.h"

namespace {

// Adds one byte as a character unless it is dropped; the caller cuts the result.
void AppendSerialByte(std::wstring& serial, uint8_t byte) {
    if (byte != 0 && byte != ' ') {
        serial.push_back(wchar_t(byte));
    }
}

// A character that is no hexadecimal digit counts as 0.
int HexOrZero(char c) {
    const int value = ::HexDigitValue(c);
    return value < 0 ? 0 : value;
}

}  // namespace

std::wstring CutSerial(std::wstring serial) {
    if (serial.size() > kMaxSerialChars) {
        serial.resize(kMaxSerialChars);
    }
    return serial;
}

std::wstring SerialFromIdentify(const uint16_t (&words)[10]) {
    std::wstring serial;
    for (uint16_t word : words) {
        for (const uint8_t byte : {uint8_t(word >> 8), uint8_t(word & 0xff)}) {
            if (byte == 0) {
                return CutSerial(serial);
            }
            AppendSerialByte(serial, byte);
        }
    }
    return CutSerial(serial);
}

std::wstring SerialFromHexText(const std::string& text) {
    const auto at = [&text](size_t index) { return index < text.size() ? text[index] : '\0'; };
    const auto pair = [&](size_t index) {
        return uint8_t(HexOrZero(at(index)) << 4 | HexOrZero(at(index + 1)));
    };
    // (length - 1) / 4 + 1 groups, counted so that an empty text gives one group of zeros.
    const size_t groups = text.empty() ? 1 : (text.size() - 1) / 4 + 1;
    std::wstring serial;
    for (size_t group = 0; group < groups; ++group) {
        AppendSerialByte(serial, pair(4 * group + 2));
        AppendSerialByte(serial, pair(4 * group));
    }
    return CutSerial(serial);
}

std::wstring SerialFromMediaData(const std::string& text) {
    std::wstring serial;
    for (size_t i = 0; i < text.size(); i += 4) {
        if (text[i] != ' ') {
            serial.push_back(wchar_t(uint8_t(text[i])));
        }
    }
    return CutSerial(serial);
}
