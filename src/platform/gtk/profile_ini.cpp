// The project's ini module: profile reads and writes with the semantics of the Windows profile
// functions, over UTF-8 files (UTF-16LE files with a byte-order mark are read and kept as such).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cwctype>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "util/text.h"

namespace platform::profile {
namespace {

// Files beyond this size are not settings files; they read as empty and are never rewritten.
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

enum class Encoding { Utf8, Utf8Bom, Utf16Le };

// WriteString depends on the difference: Missing lets it create the file, Unreadable makes it give
// up. Lookup treats both as "not found".
enum class ReadResult { Ok, Missing, Unreadable };

ReadResult ReadFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unreadable;
    }
    struct stat st {};
    // The checks run on the opened descriptor, so they describe the very file that is read.
    // Folders, pipes and devices are refused; a file of exactly kMaxFileSize still passes.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
        close(fd);
        return ReadResult::Unreadable;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    close(fd);
    return ReadResult::Ok;
}

// Files without a mark, including empty and missing ones, count as plain UTF-8, so a file created
// by WriteString is UTF-8 without a mark.
Encoding DetectEncoding(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        return Encoding::Utf16Le;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return Encoding::Utf8Bom;
    }
    return Encoding::Utf8;
}

// One line of the file: its text for matching and its raw bytes (terminator included) so that
// lines a write does not touch are copied back unchanged.
struct Line {
    std::wstring text;
    std::string raw;
};

// Joins surrogate pairs into one wchar_t, which is 32 bits wide on Linux. The bytes 3D D8 00 DE
// are the units D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired surrogate is
// kept as it is, and an odd last byte is dropped.
std::wstring DecodeUtf16(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t unit = static_cast<unsigned char>(bytes[i]) |
                        (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low =
                static_cast<unsigned char>(bytes[i + 2]) |
                (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        out += static_cast<wchar_t>(unit);
    }
    return out;
}

// The reverse of DecodeUtf16: 0x1F600 less 0x10000 is 0xF600, whose upper bits give D83D and lower
// ten bits DE00. A value beyond 0x10FFFF becomes the replacement character FFFD. No byte-order
// mark is added; that travels in the prefix.
std::string EncodeUtf16(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        auto cp = static_cast<uint32_t>(wc);
        auto put = [&out](uint32_t unit) {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>((unit >> 8) & 0xFF);
        };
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

// Keeps the rule that prefix followed by every raw, in order, equals the input byte for byte.
// WriteString relies on it to leave untouched lines as they were.
std::vector<Line> SplitLines(const std::string& bytes, Encoding encoding, std::string& prefix) {
    std::vector<Line> lines;
    size_t pos = 0;
    if (encoding == Encoding::Utf8Bom) {
        pos = 3;
    } else if (encoding == Encoding::Utf16Le) {
        pos = 2;
    }
    prefix = bytes.substr(0, pos);
    const size_t unit = encoding == Encoding::Utf16Le ? 2 : 1;
    while (pos < bytes.size()) {
        size_t end = pos;
        while (end + unit <= bytes.size()) {
            // In UTF-16 both bytes of the unit must match, and the scan moves in whole units:
            // U+010A is stored as 0A 01 and must not end a line.
            const bool newline = bytes[end] == '\n' && (unit == 1 || bytes[end + 1] == '\0');
            end += unit;
            if (newline) {
                break;
            }
        }
        // Without this a single leftover byte would give an empty line and leave pos where it was,
        // so the outer loop would never end.
        if (end + unit > bytes.size() && end < bytes.size()) {
            end = bytes.size();  // a stray odd byte at the end of a UTF-16 file
        }
        Line line;
        line.raw = bytes.substr(pos, end - pos);
        line.text = unit == 2 ? DecodeUtf16(line.raw) : Utf8ToWide(line.raw);
        while (!line.text.empty() && (line.text.back() == L'\n' || line.text.back() == L'\r')) {
            line.text.pop_back();
        }
        lines.push_back(std::move(line));
        pos = end;
    }
    return lines;
}

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f';
}

// The result is a view into the argument, so the text behind it must outlive it.
std::wstring_view Trim(std::wstring_view s) {
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Ignores case one character at a time, with towlower and so by the rules of the current locale.
// The lengths must already agree.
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

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::wstring_view name;   // section or key name
    std::wstring_view value;  // key value
};

// Classifies one line. The name and value are views into text, so the caller must keep that string
// alive and unchanged. Blank lines, comments and lines without '=' stay Other. ScanUtf8 follows
// the same rules on bytes; a change to one needs the same change in the other, or reads and writes
// would disagree about which key is meant.
Parsed Parse(const std::wstring& text) {
    Parsed p;
    std::wstring_view s = Trim(text);
    if (s.empty() || s.front() == L';' || s.front() == L'#') {
        return p;
    }
    if (s.front() == L'[') {
        const size_t close = s.find(L']');
        p.kind = Kind::Section;
        // Text after the bracket is ignored, and a missing bracket takes the rest of the line: "[
        // Main ] x" and "[Main" both name "Main".
        p.name = Trim(
            s.substr(1, close == std::wstring_view::npos ? std::wstring_view::npos : close - 1));
        return p;
    }
    const size_t eq = s.find(L'=');
    if (eq == std::wstring_view::npos) {
        return p;
    }
    p.kind = Kind::Key;
    p.name = Trim(s.substr(0, eq));
    p.value = Trim(s.substr(eq + 1));
    // One pair of matching quotes is removed after trimming, so blanks inside them survive: Name =
    // " a " yields a value of three characters. The size check keeps a lone quote from counting as
    // both ends.
    if (p.value.size() >= 2 && (p.value.front() == L'"' || p.value.front() == L'\'') &&
        p.value.back() == p.value.front()) {
        p.value = p.value.substr(1, p.value.size() - 2);
    }
    return p;
}

// Finds [section] key; returns the index of its line or -1.
long FindKey(const std::vector<Line>& lines, const std::wstring& section, const std::wstring& key,
             std::wstring* value) {
    // Each header sets this anew, so a key is also found in a later section that repeats the name.
    // The first match in the file wins.
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Parsed p = Parse(lines[i].text);
        if (p.kind == Kind::Section) {
            inSection = SameName(p.name, Trim(section));
        } else if (p.kind == Kind::Key && inSection && SameName(p.name, Trim(key))) {
            if (value != nullptr) {
                value->assign(p.value);
            }
            return static_cast<long>(i);
        }
    }
    return -1;
}

// The byte version of IsSpace; both must list the same characters. Neither includes '\n', which
// the line splitting has already dealt with.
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
    // Names of equal byte length are settled here if they are pure ASCII. One byte of 0x80 or more
    // in either name leaves the decision to the decoded comparison below, since case folding there
    // needs whole characters.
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
    // A cheap bound before decoding. A UTF-8 character takes at most four bytes, so a name much
    // longer than four times the wanted one cannot have as many characters: for a wanted name of 3
    // bytes, anything over 16 is refused.
    if (bytes.size() > wantedUtf8.size() * 4 + 4) {
        return false;
    }
    return SameName(Utf8ToWide(std::string(bytes)), wanted);
}

// Reads [section] key straight from the bytes of a UTF-8 file, without building lines.
bool ScanUtf8(std::string_view bytes, const std::wstring& section, const std::wstring& key,
              std::wstring& value) {
    // The wanted names are trimmed and converted once, before the loop, so most lines need no
    // decoding. The value is set only when the function returns true.
    const std::wstring wantSection(Trim(section));
    const std::wstring wantKey(Trim(key));
    const std::string sectionUtf8 = WideToUtf8(wantSection);
    const std::string keyUtf8 = WideToUtf8(wantKey);
    bool inSection = false;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        std::string_view line = TrimBytes(bytes.substr(pos, end - pos));
        // After a last line without a break this is one past the size, which simply ends the loop.
        pos = end + 1;
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            const size_t close = line.find(']');
            std::string_view name = line.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            // A header that does not match switches the flag off again, ending the section before
            // it.
            inSection = SameNameBytes(TrimBytes(name), sectionUtf8, wantSection);
            continue;
        }
        if (!inSection) {
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos ||
            !SameNameBytes(TrimBytes(line.substr(0, eq)), keyUtf8, wantKey)) {
            continue;
        }
        std::string_view v = TrimBytes(line.substr(eq + 1));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
            v = v.substr(1, v.size() - 2);
        }
        value = Utf8ToWide(std::string(v));
        return true;
    }
    return false;
}

// Opens and reads the file on every call; nothing is cached, so a change made by another process
// shows up at the next read.
bool Lookup(const std::wstring& section, const std::wstring& key, const std::wstring& path,
            std::wstring& value) {
    std::string bytes;
    if (path.empty() || ReadFile(WideToUtf8(path), bytes) != ReadResult::Ok) {
        return false;
    }
    switch (DetectEncoding(bytes)) {
        case Encoding::Utf16Le:
            // UTF-16 text is converted to UTF-8 so that one scanner serves all encodings. The mark
            // is cut off first, here and in the next case; left in place it would hide a section
            // header on the first line.
            bytes = WideToUtf8(DecodeUtf16(std::string_view(bytes).substr(2)));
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

bool WriteAtomically(const std::string& path, const std::string& bytes, mode_t mode) {
    // The temporary file lies in the target's own folder, because rename replaces a file in one
    // step only within a file system. Readers see the old content or the new, not a half-written
    // file.
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // mkstemp creates the file for its owner only, so the wanted mode is set explicitly. The data
    // is flushed before the rename makes the file current.
    ok = ok && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // close stands on the left so that it runs even after an earlier failure; otherwise the
    // descriptor would leak.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::wstring GetString(const std::wstring& section, const std::wstring& key,
                       const std::wstring& defaultValue, const std::wstring& path,
                       std::size_t bufferUnits) {
    std::wstring value;
    if (!Lookup(section, key, path, value)) {
        value = defaultValue;
    }
    // bufferUnits counts the terminator, as a Windows buffer size does: 10 allows 9 characters,
    // while 0 and 1 allow none. The default is cut in the same way. A key that exists with an
    // empty value returns empty text, not the default.
    const std::size_t limit = bufferUnits == 0 ? 0 : bufferUnits - 1;
    if (value.size() > limit) {
        value.resize(limit);
    }
    return value;
}

int32_t GetInt(const std::wstring& section, const std::wstring& key, int32_t defaultValue,
               const std::wstring& path) {
    std::wstring value;
    // Unlike GetString, an empty value counts as absent here and gives the default.
    if (!Lookup(section, key, path, value) || value.empty()) {
        return defaultValue;
    }
    return TextToInt(value);
}

bool WriteString(const std::wstring& section, const std::wstring& key, const std::wstring& value,
                 const std::wstring& path) {
    // Blank names are refused because the readers trim names, so such an entry could not be told
    // from one without a name.
    if (path.empty() || Trim(section).empty() || Trim(key).empty()) {
        return false;
    }
    const std::string nativePath = WideToUtf8(path);
    std::string bytes;
    const ReadResult read = ReadFile(nativePath, bytes);
    if (read == ReadResult::Unreadable) {
        return false;  // never replace a file that could not be read whole
    }
    const Encoding encoding = DetectEncoding(bytes);
    std::string prefix;
    std::vector<Line> lines = SplitLines(bytes, encoding, prefix);
    // One CRLF anywhere makes the new lines use CRLF; otherwise, and in a new file, they end in
    // LF. The UTF-16 pattern is given with its length of 4 because it contains zero bytes.
    const bool crlf = bytes.find("\r\n") != std::string::npos ||
                      bytes.find(std::string("\r\0\n\0", 4)) != std::string::npos;
    const std::wstring eol = crlf ? L"\r\n" : L"\n";
    auto encode = [encoding](const std::wstring& text) {
        return encoding == Encoding::Utf16Le ? EncodeUtf16(text) : WideToUtf8(text);
    };
    const std::wstring cleanKey = OneLine(key);
    const std::wstring entryValue = OneLine(value);

    const long at = FindKey(lines, section, key, nullptr);
    if (at >= 0) {
        Line& line = lines[static_cast<size_t>(at)];
        // The views in p point into line.text, so assigning line.raw below leaves them valid. The
        // key keeps the spelling found in the file, but indentation, blanks around '=' and quotes
        // go: writing 7 to volume turns Volume = "5" into Volume=7.
        const Parsed p = Parse(line.text);
        const bool hadBreak = !line.raw.empty() && line.raw.back() != '\r' &&
                              (line.raw.back() == '\n' || line.raw.back() == '\0');
        line.raw = encode(std::wstring(p.name) + L"=" + entryValue + (hadBreak ? eol : L""));
    } else {
        // Find the first section of that name and the end of its entries.
        long sectionLine = -1;
        // Ends up just behind the last non-blank line of the section, comments included. With [A],
        // x=1, a blank line and [B], a new key for A goes to index 2, so the blank line still
        // separates the sections.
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
        // Gives the line before an insertion a break if it lacks one, as the last line of a file
        // may; the new entry would otherwise be joined to it. An index of -1, for an empty file,
        // does nothing.
        auto terminate = [&](long index) {
            if (index < 0) {
                return;
            }
            std::string& raw = lines[static_cast<size_t>(index)].raw;
            const bool ends = encoding == Encoding::Utf16Le
                                  ? raw.size() >= 2 && raw[raw.size() - 2] == '\n'
                                  : !raw.empty() && raw.back() == '\n';
            if (!ends) {
                raw += encode(eol);
            }
        };
        Line entry;
        // Only raw is filled in for new lines, since the output below is built from raw alone.
        entry.raw = encode(cleanKey + L"=" + entryValue + eol);
        if (sectionLine >= 0) {
            terminate(insertAt - 1);
            lines.insert(lines.begin() + insertAt, std::move(entry));
        } else {
            terminate(static_cast<long>(lines.size()) - 1);
            Line header;
            header.raw = encode(L"[" + OneLine(section) + L"]" + eol);
            lines.push_back(std::move(header));
            lines.push_back(std::move(entry));
        }
    }

    // The original mark comes first, then the lines, so the file keeps its encoding and only the
    // affected lines differ.
    std::string out = prefix;
    for (const Line& line : lines) {
        out += line.raw;
    }
    mode_t mode = 0644;
    struct stat st {};
    if (stat(nativePath.c_str(), &st) == 0) {
        // The replacement is a new file, so the old permission bits are carried over by hand.
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, hence the immediate restore. A mask of 022 gives a
        // new file 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    return WriteAtomically(nativePath, out, mode);
}

}  // namespace platform::profile
