// The serial decoders and the serial table, pure code that runs on every system.
#include <gtest/gtest.h>

#include <string>

#include "net/identity.h"

namespace {

// Ten identify words from 20 bytes, the first byte of each pair as the high byte.
void WordsOf(const std::string& bytes, uint16_t (&words)[10]) {
    // Short fields are filled with zero bytes to the full 20, so every index below is valid.
    std::string padded = bytes;
    padded.resize(20, '\0');
    for (int i = 0; i < 10; ++i) {
        // The casts to uint8_t keep a byte above 0x7F from being sign-extended into the other half
        // of the word. "AB" becomes 0x4142.
        words[i] = uint16_t(uint8_t(padded[2 * i]) << 8 | uint8_t(padded[2 * i + 1]));
    }
}

TEST(SerialHelpers, FromIdentify) {
    const struct {
        std::string field;
        const wchar_t* serial;
    } cases[] = {
        {"  WD-WCAV1234 ", L"WD-WCAV1234"},
        {"AB CD", L"ABCD"},
        {"    S2R5NX0H123456 A", L"S2R5NX0H123456A"},
        {std::string("AB\0CD", 5), L"AB"},  // a zero byte ends the text
        {std::string("A\0BCD", 5), L"A"},   // also a low byte
        {"", L""},
        {"                    ", L""},
    };
    for (const auto& c : cases) {
        uint16_t words[10];
        WordsOf(c.field, words);
        EXPECT_EQ(SerialFromIdentify(words), c.serial) << "field '" << c.field << "'";
    }
}

// Each group of four digits holds two characters in swapped order. "39574444" gives the bytes 39
// 57 44 44, read as 57 39 44 44, which is "W9DD". In "4z41" the bad digit makes 0x40, so the
// result is "A@".
TEST(SerialHelpers, FromHexText) {
    const struct {
        std::string text;
        std::wstring serial;
    } cases[] = {
        {"39574444", L"W9DD"},
        {"6162", L"ba"},     // second pair of the group first; lower-case digits
        {"4A4b", L"KJ"},     // either case
        {"20410000", L"A"},  // spaces and zero bytes are dropped
        {"zz41", L"A"},      // a character that is no digit counts as 0
        {"4z41", L"A@"},
        {"3957444", L"W9@D"},  // past the end counts as 0
        {"", L""},
        {std::string(200, '4'), std::wstring(63, L'D')},  // cut to 63 characters
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialFromHexText(c.text), c.serial) << "text '" << c.text << "'";
    }
}

// Positions 0, 4, 8 and so on are read. In " ... X..Y" these hold a space, a space and Y; the X
// stands at 5 and is passed over.
TEST(SerialHelpers, FromMediaData) {
    const struct {
        std::string text;
        std::wstring serial;
    } cases[] = {
        // Only every fourth character counts; a space there is dropped.
        {"A...B...C", L"ABC"},
        {" ... X..Y", L"Y"},
        {"AB", L"A"},
        {"", L""},
        {std::string(400, 'Z'), std::wstring(63, L'Z')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SerialFromMediaData(c.text), c.serial) << "text '" << c.text << "'";
    }
}

TEST(DiskSerialReader, TableDropsSpacesCutsAndHoldsThirtyTwoEntries) {
    CDiskSerialReader reader;
    EXPECT_FALSE(reader.AddSerial(L"   "));
    EXPECT_TRUE(reader.AddSerial(L" AB CD "));
    EXPECT_TRUE(reader.AddSerial(std::wstring(70, L'x')));
    // Two entries are in already, as the blank text took none, so these thirty fill the table to
    // 32.
    for (int i = 2; i < 32; ++i) {
        EXPECT_TRUE(reader.AddSerial(L"S" + std::to_wstring(i)));
    }
    EXPECT_FALSE(reader.AddSerial(L"S32"));
    EXPECT_EQ(reader.GetFoundCount(), 32);
}

}  // namespace
