// The ini module on any file: reads never fail, a write is read back as written, and a write
// changes no other key.
#include <fuzzer/FuzzedDataProvider.h>

#include <cwctype>

#include "fuzz_check.h"
#include "platform/profile.h"
#include "util/text.h"

namespace pp = platform::profile;

namespace {

// Names from a small alphabet that holds no character with a meaning in a line ('=', '[',
// ']', ';', '#', line breaks), with case pairs and characters beyond ASCII.
std::wstring Name(FuzzedDataProvider& in) {
    static const wchar_t kAlphabet[] = L"aAbBzZ09 _-.\u00E9\u00C9\u4E2D\u01C4\u01C6";
    std::wstring name;
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, 6);
    for (size_t i = 0; i < length; ++i) {
        name += kAlphabet[in.ConsumeIntegralInRange<size_t>(
            0, sizeof(kAlphabet) / sizeof(wchar_t) - 2)];
    }
    return name;
}

bool Blank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

std::wstring Trimmed(const std::wstring& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && Blank(s[begin])) {
        ++begin;
    }
    while (end > begin && Blank(s[end - 1])) {
        --end;
    }
    return s.substr(begin, end - begin);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    const std::wstring x = Trimmed(a);
    const std::wstring y = Trimmed(b);
    if (x.size() != y.size()) {
        return false;
    }
    for (size_t i = 0; i < x.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(x[i])) != std::towlower(static_cast<wint_t>(y[i]))) {
            return false;
        }
    }
    return true;
}

// What a read gives back for a written value: line breaks and NULs became blanks, the blanks
// around it and a pair of matching quotes are gone, and it is cut to the buffer.
std::wstring AsRead(std::wstring v) {
    for (wchar_t& c : v) {
        if (c == L'\r' || c == L'\n' || c == L'\0') {
            c = L' ';
        }
    }
    v = Trimmed(v);
    if (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    if (v.size() > 259) {
        v.resize(259);
    }
    return v;
}

std::string Escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), c >= 0x20 && c < 0x7F && c != '\\' ? "%c" : "\\x%02X", c);
        out += hex;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::wstring section = Name(in);
    const std::wstring key = Name(in);
    const std::wstring otherSection = in.ConsumeBool() ? section : Name(in);
    const std::wstring otherKey = Name(in);
    // Text as the client holds it: whatever UTF-8 can carry.
    const std::wstring value = Utf8ToWide(in.ConsumeRandomLengthString(400));
    const std::string file = in.ConsumeRemainingBytesAsString();

    const std::string path = fuzz::ScratchDir() + "/Brisel.ini";
    fuzz::PutFile(path, file);
    const std::wstring widePath = Utf8ToWide(path);

    const std::wstring before = pp::GetString(section, key, L"\x01", widePath);
    FUZZ_CHECK(before.size() <= 259);
    (void)pp::GetInt(section, key, -1, widePath);
    FUZZ_CHECK(pp::GetString(section, key, L"", widePath, 4).size() <= 3);
    const std::wstring otherBefore = pp::GetString(otherSection, otherKey, L"\x01", widePath);

    const bool named = !Trimmed(section).empty() && !Trimmed(key).empty();
    FUZZ_CHECK(pp::WriteString(section, key, value, widePath) == named);
    if (!named) {
        return 0;
    }
    FUZZ_CHECK(pp::GetString(section, key, L"\x01", widePath) == AsRead(value));
    if (!(SameName(section, otherSection) && SameName(key, otherKey))) {
        FUZZ_CHECK(pp::GetString(otherSection, otherKey, L"\x01", widePath) == otherBefore);
    }
    // A second write of the same key leaves the file as the first left it.
    std::string once;
    {
        std::ifstream f(path, std::ios::binary);
        once.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    FUZZ_CHECK(pp::WriteString(section, key, value, widePath));
    std::string twice;
    {
        std::ifstream f(path, std::ios::binary);
        twice.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    if (once != twice) {
        std::fprintf(stderr, "after one write:  %s\nafter the second: %s\n", Escaped(once).c_str(),
                     Escaped(twice).c_str());
    }
    FUZZ_CHECK(once == twice);
    return 0;
}
