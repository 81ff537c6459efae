// The project's ini module: profile reads and writes with the semantics of the Windows profile
// functions, over UTF-8 files (UTF-16 files with a byte-order mark are read and kept as such).
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cwctype>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/profile_file.h"
#include "platform/profile.h"
#include "util/text.h"

namespace platform::profile {
namespace {

using file::ReadResult;

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

bool IsUtf16(Encoding e) {
    return e == Encoding::Utf16Le || e == Encoding::Utf16Be;
}

Encoding DetectEncoding(const std::string& bytes) {
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            return Encoding::Utf16Le;
        }
        if (b0 == 0xFE && b1 == 0xFF) {
            return Encoding::Utf16Be;
        }
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return Encoding::Utf8Bom;
    }
    return Encoding::Utf8;
}

size_t MarkBytes(Encoding e) {
    switch (e) {
        case Encoding::Utf8Bom:
            return 3;
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
            return 2;
        case Encoding::Utf8:
            break;
    }
    return 0;
}

// One line of the file: its text for matching and its raw bytes (terminator included, eolBytes
// long) so that lines a write does not touch are copied back unchanged.
struct Line {
    std::wstring text;
    std::string raw;
    size_t eolBytes = 0;
};

uint32_t UnitAt(std::string_view bytes, size_t i, bool bigEndian) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (static_cast<uint32_t>(a) << 8) | b : (static_cast<uint32_t>(b) << 8) | a;
}

// A UTF-16 file of an odd byte count: its stray last byte is read as a character of its own
// (U+0000 to U+00FF), and a write stores it as a whole unit, so the file is aligned again and
// whatever a write appends reads back.
std::string Aligned(std::string bytes, Encoding encoding) {
    if (IsUtf16(encoding) && bytes.size() % 2 != 0) {
        if (encoding == Encoding::Utf16Le) {
            bytes += '\0';
        } else {
            bytes.insert(bytes.end() - 1, '\0');
        }
    }
    return bytes;
}

// UTF-16 bytes without their mark and of an even count (see Aligned).
std::wstring DecodeUtf16(std::string_view bytes, bool bigEndian) {
    std::wstring out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t unit = UnitAt(bytes, i, bigEndian);
        // A 2-byte wchar_t holds UTF-16 as it is; a 4-byte one takes each pair as one character.
        if (sizeof(wchar_t) > 2 && unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = UnitAt(bytes, i + 2, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        out += static_cast<wchar_t>(unit);
    }
    return out;
}

std::string EncodeUtf16(const std::wstring& text, bool bigEndian) {
    std::string out;
    auto put = [&out, bigEndian](uint32_t unit) {
        const auto hi = static_cast<char>((unit >> 8) & 0xFF);
        const auto lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (wchar_t wc : text) {
        auto cp = static_cast<uint32_t>(wc);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp > 0xFFFF ? 0xFFFD : cp);
        }
    }
    return out;
}

// Splits the file after its mark into lines. "\r\n", a lone "\r" and a lone "\n" each end a
// line. firstEol is the terminator of the first ended line, or empty.
std::vector<Line> SplitLines(const std::string& file, Encoding encoding, std::string& prefix,
                             std::wstring& firstEol) {
    const std::string bytes = Aligned(file, encoding);
    std::vector<Line> lines;
    size_t pos = MarkBytes(encoding);
    prefix = bytes.substr(0, pos);
    firstEol.clear();
    const bool wide = IsUtf16(encoding);
    const bool bigEndian = encoding == Encoding::Utf16Be;
    const size_t unit = wide ? 2 : 1;
    const size_t size = bytes.size();
    auto at = [&](size_t i) -> uint32_t {
        return wide ? UnitAt(bytes, i, bigEndian) : static_cast<unsigned char>(bytes[i]);
    };
    while (pos < size) {
        size_t end = pos;
        size_t eol = 0;
        while (end < size) {
            const uint32_t c = at(end);
            end += unit;
            if (c == '\n') {
                eol = unit;
                break;
            }
            if (c == '\r') {
                eol = unit;
                if (end < size && at(end) == '\n') {
                    end += unit;
                    eol += unit;
                }
                break;
            }
        }
        Line line;
        line.raw = bytes.substr(pos, end - pos);
        line.eolBytes = eol;
        const std::string_view content(line.raw.data(), line.raw.size() - eol);
        line.text = wide ? DecodeUtf16(content, bigEndian) : Utf8ToWide(std::string(content));
        if (firstEol.empty() && eol != 0) {
            firstEol = eol == 2 * unit ? L"\r\n" : (at(end - unit) == '\n' ? L"\n" : L"\r");
        }
        lines.push_back(std::move(line));
        pos = end;
    }
    return lines;
}

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool SameName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

// A value as it is handed out from its trimmed text: cut at a NUL, then matching quotes around
// what is left dropped (so "x=\"a\0b\"" gives "a but "x= a \0" gives "a ").
template <typename View>
View ValueOf(View v) {
    const size_t nul = v.find(static_cast<typename View::value_type>(0));
    if (nul != View::npos) {
        v = v.substr(0, nul);
    }
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return v;
}

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::wstring_view name;   // section or key name
    std::wstring_view value;  // key value
};

// A line is a section header only when it starts with '[' and holds a ']'; the name ends at the
// last ']' ("[a]b]" is section "a]b"). An unclosed "[name" is an ordinary line.
Parsed Parse(const std::wstring& text) {
    Parsed p;
    std::wstring_view s = Trim(text);
    if (s.empty() || s.front() == L';' || s.front() == L'#') {
        return p;
    }
    if (s.front() == L'[') {
        const size_t close = s.rfind(L']');
        if (close != std::wstring_view::npos) {
            p.kind = Kind::Section;
            p.name = Trim(s.substr(1, close - 1));
            return p;
        }
    }
    // Any other line is a key; one without '=' has no value and reads as missing.
    p.kind = Kind::Key;
    const size_t eq = s.find(L'=');
    if (eq == std::wstring_view::npos) {
        p.name = s;
        return p;
    }
    p.name = Trim(s.substr(0, eq));
    p.value = ValueOf(Trim(s.substr(eq + 1)));
    return p;
}

// Finds key in the first [section] of the file (later sections of the same name are not
// searched); returns the index of its line or -1. The lines before the first header are the
// first section without a name.
long FindKey(const std::vector<Line>& lines, const std::wstring& section, const std::wstring& key) {
    bool inSection = Trim(section).empty();
    for (size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = Parse(lines[i].text);
        if (p.kind == Kind::Section) {
            if (inSection) {
                return -1;
            }
            inSection = SameName(p.name, Trim(section));
        } else if (p.kind == Kind::Key && inSection && SameName(p.name, Trim(key))) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

bool SpaceByte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view TrimBytes(std::string_view s) {
    while (!s.empty() && SpaceByte(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && SpaceByte(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Compares a name from the file with a wanted name; plain ASCII is compared byte by byte and
// only other names are decoded.
bool SameNameBytes(std::string_view bytes, const std::string& wantedUtf8,
                   const std::wstring& wanted) {
    if (bytes.size() == wantedUtf8.size()) {
        bool ascii = true;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(wantedUtf8[i]);
            if (a >= 0x80 || b >= 0x80) {
                ascii = false;
                break;
            }
            if (std::tolower(a) != std::tolower(b)) {
                return false;
            }
        }
        if (ascii) {
            return true;
        }
    }
    if (bytes.size() > wantedUtf8.size() * 4 + 4) {
        return false;
    }
    return SameName(Utf8ToWide(std::string(bytes)), wanted);
}

// Reads [section] key straight from the bytes of a UTF-8 file, without building lines. It
// follows the same rules as Parse and FindKey.
bool ScanUtf8(std::string_view bytes, const std::wstring& section, const std::wstring& key,
              std::wstring& value) {
    const std::wstring wantSection(Trim(section));
    const std::wstring wantKey(Trim(key));
    const std::string sectionUtf8 = WideToUtf8(wantSection);
    const std::string keyUtf8 = WideToUtf8(wantKey);
    bool inSection = wantSection.empty();
    size_t pos = 0;
    while (pos < bytes.size()) {
        // A "\r\n" reads as a line end and an empty line; empty lines do not count.
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = TrimBytes(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                if (inSection) {
                    return false;  // only the first section of that name counts
                }
                inSection =
                    SameNameBytes(TrimBytes(line.substr(1, close - 1)), sectionUtf8, wantSection);
                continue;
            }
        }
        if (!inSection) {
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            if (SameNameBytes(line, keyUtf8, wantKey)) {
                return false;  // the key without a value: its first line decides
            }
            continue;
        }
        if (!SameNameBytes(TrimBytes(line.substr(0, eq)), keyUtf8, wantKey)) {
            continue;
        }
        value = Utf8ToWide(std::string(ValueOf(TrimBytes(line.substr(eq + 1)))));
        return true;
    }
    return false;
}

bool Lookup(const std::wstring& section, const std::wstring& key, const std::wstring& path,
            std::wstring& value) {
    std::string bytes;
    if (path.empty() || file::Read(WideToUtf8(path), bytes) != ReadResult::Ok) {
        return false;
    }
    const Encoding encoding = DetectEncoding(bytes);
    switch (encoding) {
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
            bytes = WideToUtf8(
                DecodeUtf16(std::string_view(Aligned(std::move(bytes), encoding)).substr(2),
                            encoding == Encoding::Utf16Be));
            return ScanUtf8(bytes, section, key, value);
        case Encoding::Utf8Bom:
            return ScanUtf8(std::string_view(bytes).substr(3), section, key, value);
        case Encoding::Utf8:
            break;
    }
    return ScanUtf8(bytes, section, key, value);
}

// New lines never carry line breaks of their own: they would split the entry in two.
std::wstring OneLine(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) {
        if (c == L'\r' || c == L'\n' || c == L'\0') {
            c = L' ';
        }
    }
    return out;
}

}  // namespace

FileLock::FileLock(const std::wstring& path)
    : file_(path.empty() ? std::string() : file::Resolve(path)), held_(file::AcquireLock(file_)) {}

FileLock::~FileLock() {
    if (held_) {
        file::ReleaseLock(file_);
    }
}

std::wstring GetString(const std::wstring& section, const std::wstring& key,
                       const std::wstring& defaultValue, const std::wstring& path,
                       std::size_t bufferUnits) {
    std::wstring value;
    if (!Lookup(section, key, path, value)) {
        value = defaultValue;
        // Trailing blanks of a default are dropped, all but its first character.
        while (value.size() > 1 && value.back() == L' ') {
            value.pop_back();
        }
    }
    const std::size_t limit = bufferUnits == 0 ? 0 : bufferUnits - 1;
    if (value.size() > limit) {
        value.resize(limit);
    }
    return value;
}

int32_t GetInt(const std::wstring& section, const std::wstring& key, int32_t defaultValue,
               const std::wstring& path) {
    std::wstring value;
    if (!Lookup(section, key, path, value) || value.empty()) {
        return defaultValue;
    }
    return TextToInt(value);
}

bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                 const std::wstring& path) {
    if (path.empty() || Trim(section).empty() || Trim(key).empty()) {
        return false;
    }
    // A link is written through: the file it leads to is replaced, the link stays.
    const std::string nativePath = file::Resolve(path);
    if (nativePath.empty()) {
        return false;  // a loop of links
    }
    struct Scope {
        const std::string& file;
        const bool held;
        ~Scope() {
            if (held) {
                file::ReleaseLock(file);
            }
        }
    } const lock{nativePath, file::AcquireLock(nativePath)};
    if (!lock.held) {
        return false;
    }
    std::string bytes;
    bool readOnly = false;
    file::Kept old;
    const ReadResult read = file::ReadForWrite(nativePath, bytes, readOnly, old);
    if (read == ReadResult::Unreadable) {
        return false;  // never replace a file that could not be read whole
    }
    if (read == ReadResult::Ok && readOnly) {
        return false;
    }
    const Encoding encoding = DetectEncoding(bytes);
    std::string prefix;
    std::wstring eol;
    std::vector<Line> lines = SplitLines(bytes, encoding, prefix, eol);
    if (eol.empty()) {
        eol = L"\n";
    }
    auto encode = [encoding](const std::wstring& text) {
        return IsUtf16(encoding) ? EncodeUtf16(text, encoding == Encoding::Utf16Be)
                                 : WideToUtf8(text);
    };
    const std::wstring cleanKey = OneLine(std::wstring(Trim(key)));  // names are stored as matched
    const std::wstring entryValue = OneLine(value);

    const long at = FindKey(lines, section, key);
    if (at >= 0) {
        Line& line = lines[static_cast<size_t>(at)];
        const Parsed p = Parse(line.text);
        line.raw = encode(std::wstring(p.name) + L"=" + entryValue) +
                   line.raw.substr(line.raw.size() - line.eolBytes);
    } else {
        // Find the first section of that name and the end of its entries.
        long sectionLine = -1;
        long insertAt = -1;
        for (size_t i = 0; i < lines.size(); ++i) {
            const Parsed p = Parse(lines[i].text);
            if (p.kind == Kind::Section) {
                if (sectionLine >= 0) {
                    break;
                }
                if (SameName(p.name, Trim(section))) {
                    sectionLine = static_cast<long>(i);
                    insertAt = static_cast<long>(i) + 1;
                }
            } else if (sectionLine >= 0 && !Trim(lines[i].text).empty()) {
                insertAt = static_cast<long>(i) + 1;
            }
        }
        auto terminate = [&](long index) {
            if (index < 0) {
                return;
            }
            Line& line = lines[static_cast<size_t>(index)];
            if (line.eolBytes == 0) {
                const std::string end = encode(eol);
                line.raw += end;
                line.eolBytes = end.size();
            }
        };
        Line entry;
        entry.raw = encode(cleanKey + L"=" + entryValue + eol);
        if (sectionLine >= 0) {
            terminate(insertAt - 1);
            lines.insert(lines.begin() + insertAt, std::move(entry));
        } else {
            terminate(static_cast<long>(lines.size()) - 1);
            Line header;
            header.raw = encode(L"[" + OneLine(std::wstring(Trim(section))) + L"]" + eol);
            lines.push_back(std::move(header));
            lines.push_back(std::move(entry));
        }
    }

    std::string out = prefix;
    for (const Line& line : lines) {
        out += line.raw;
    }
    file::RemoveStaleTemps(nativePath);
    return file::Replace(nativePath, out, read == ReadResult::Ok ? &old : nullptr);
}

namespace file {

namespace {
std::atomic<std::chrono::milliseconds::rep> g_lockWait{10000};
}  // namespace

std::chrono::milliseconds LockWait() {
    return std::chrono::milliseconds(g_lockWait.load());
}

void SetLockWait(std::chrono::milliseconds wait) {
    g_lockWait.store(wait.count());
}

std::string NewTempSuffix() {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string suffix;
    do {
        suffix.clear();
        for (size_t i = 0; i < kTempSuffixChars; ++i) {
            suffix += kAlphabet[pick(rng)];
        }
    } while (!IsTempSuffix(suffix));
    return suffix;
}

bool IsTempSuffix(std::string_view s) {
    if (s.size() != kTempSuffixChars) {
        return false;
    }
    bool upper = false;
    bool lower = false;
    bool digit = false;
    for (char c : s) {
        upper = upper || (c >= 'A' && c <= 'Z');
        lower = lower || (c >= 'a' && c <= 'z');
        digit = digit || (c >= '0' && c <= '9');
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return upper && lower && digit;
}

bool IsTempNameOf(std::string_view name, std::string_view base) {
    return name.size() == base.size() + 1 + kTempSuffixChars &&
           name.substr(0, base.size()) == base && name[base.size()] == '.' &&
           IsTempSuffix(name.substr(base.size() + 1));
}

}  // namespace file
}  // namespace platform::profile
