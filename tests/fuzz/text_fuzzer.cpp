// The text helpers and the UTF-8 conversions on any input.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "system/environment.h"
#include "util/text.h"

namespace {

bool ValidCodePoint(wchar_t c) {
    const auto cp = static_cast<uint32_t>(c);
    return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string bytes = in.ConsumeRandomLengthString(1024);

    // UTF-8 to wide and back: what comes out is valid, and valid text survives both ways.
    const std::wstring wide = Utf8ToWide(bytes);
    for (wchar_t c : wide) {
        FUZZ_CHECK(ValidCodePoint(c));
    }
    const std::string utf8 = WideToUtf8(wide);
    FUZZ_CHECK(Utf8ToWide(utf8) == wide);
    if (wide.find(L'\uFFFD') == std::wstring::npos) {
        FUZZ_CHECK(utf8 == bytes);
    }
    FUZZ_CHECK(utf8.size() <= bytes.size() * 3);  // one U+FFFD (3 bytes) per bad byte at most

    // Wide text of any 32-bit units (as other code may hand over) turns into valid UTF-8.
    std::wstring units;
    while (in.remaining_bytes() >= 4 && units.size() < 64) {
        units += static_cast<wchar_t>(in.ConsumeIntegral<uint32_t>() &
                                      (in.ConsumeBool() ? 0x1FFFFF : 0xFFFFFFFF));
    }
    const std::wstring back = Utf8ToWide(WideToUtf8(units));
    FUZZ_CHECK(back.size() == units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        FUZZ_CHECK(back[i] == (ValidCodePoint(units[i]) ? units[i] : L'\uFFFD'));
    }

    // Percent-encoding: only safe characters stand raw, and decoding gives the bytes back.
    const std::string encoded = UrlEncode(bytes);
    for (char c : encoded) {
        FUZZ_CHECK(c > 0x20 && c < 0x7F && c != '+' && c != '&' && c != '=' && c != '#');
    }
    FUZZ_CHECK(UrlDecode(encoded) == bytes);
    (void)UrlDecode(bytes);

    // The code-page conversions of the environment (UTF-8 under the C locale) never fail.
    std::string narrow;
    FUZZ_CHECK(ToNarrow(wide.c_str(), narrow));
    std::wstring wideAgain;
    FUZZ_CHECK(ToWide(bytes.c_str(), wideAgain));

    // The small helpers on the same text.
    const int32_t number = TextToInt(wide);
    (void)number;
    const std::vector<std::wstring> pieces = Split(L',', wide);
    size_t total = pieces.empty() ? 0 : pieces.size() - 1;
    for (const std::wstring& piece : pieces) {
        FUZZ_CHECK(piece.find(L',') == std::wstring::npos);
        total += piece.size();
    }
    FUZZ_CHECK(total <= wide.size());
    const std::wstring pattern = wide.substr(0, in.ConsumeIntegralInRange<size_t>(0, 3));
    const std::wstring erased = EraseAll(wide, pattern);
    FUZZ_CHECK(pattern.empty() ? erased == wide : erased.size() <= wide.size());
    const std::wstring found = QueryValue(pattern, wide);
    FUZZ_CHECK(found.find(L'&') == std::wstring::npos && found.size() <= wide.size());
    for (size_t i = 0; i + 1 < bytes.size() && i < 16; i += 2) {
        const int high = HexDigitValue(bytes[i]);
        const int low = HexDigitValue(bytes[i + 1]);
        if (high >= 0 && low >= 0) {
            FUZZ_CHECK(HexPairToByte(bytes[i], bytes[i + 1]) == high * 16 + low);
        }
    }
    return 0;
}
