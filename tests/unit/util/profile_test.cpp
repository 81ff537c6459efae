// The ini module through the profile port: reading and writing as the Windows profile
// functions do, on Linux and under Windows alike.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "profile_fixture.h"

#ifndef _WIN32
#include <unistd.h>  // symlink
#endif

TEST_F(ProfileFile, ReadsLikeTheProfileFunctions) {
    Put("\xEF\xBB\xBF; comment\r\n"
        "stray line\r\n"
        "orphan=1\r\n"
        "[common]\r\n"
        "  Refer =  \"quoted value\"  \r\n"
        "UID='x'\r\n"
        "TopMost=12abc\r\n"
        "Empty=\r\n"
        "refer=second\r\n"
        "[ Install ]\n"
        "InstallTime=2018-11-06 09:05:03\n"
        "[COMMON]\n"
        "Late=yes");
    EXPECT_EQ(Get(L"Common", L"REFER"), L"quoted value");  // names match without case
    EXPECT_EQ(Get(L"Common", L"UID"), L"x");
    EXPECT_EQ(Get(L"Common", L"orphan"), L"<default>");  // keys before any section
    EXPECT_EQ(Get(L"Common", L"stray line"), L"<default>");
    EXPECT_EQ(Get(L"Install", L"InstallTime"), L"2018-11-06 09:05:03");
    EXPECT_EQ(Get(L"Common", L"Late"), L"<default>");  // only the first [Common] is searched
    EXPECT_EQ(Get(L"Missing", L"Refer"), L"<default>");
    EXPECT_EQ(pp::GetInt(L"Common", L"TopMost", 5, Path()), 12);
    EXPECT_EQ(pp::GetInt(L"Common", L"UID", 5, Path()), 0);  // text that is not a number
    EXPECT_EQ(pp::GetInt(L"Common", L"Empty", 5, Path()), 5);
    EXPECT_EQ(pp::GetInt(L"Common", L"Nothing", 5, Path()), 5);
}

TEST_F(ProfileFile, TextIsCutTo259Characters) {
    Put("[Common]\nRefer=" + std::string(300, 'r') + "\n");
    EXPECT_EQ(pp::GetString(L"Common", L"Refer", L"", Path()).size(), 259u);
    EXPECT_EQ(pp::GetString(L"Common", L"Nope", std::wstring(300, L'd'), Path()).size(), 259u);
}

TEST_F(ProfileFile, WritesInPlaceAndKeepsEveryOtherLine) {
    const std::string before =
        "; keep me\r\n[Common]\r\nRunCount=41\r\n\r\n[Install]\r\nGUID=AB\r\n";
    Put(before);
    EXPECT_TRUE(pp::WriteString(L"common", L"runcount", L"42", Path()));
    EXPECT_TRUE(pp::WriteString(L"Common", L"ActiveCount", L"1", Path()));
    EXPECT_TRUE(pp::WriteString(L"Error", L"ErrorUrl", L"http://x/?a=1\r\n[Common]", Path()));
    EXPECT_EQ(
        Bytes(),
        "; keep me\r\n[Common]\r\nRunCount=42\r\nActiveCount=1\r\n\r\n[Install]\r\nGUID=AB\r\n"
        "[Error]\r\nErrorUrl=http://x/?a=1  [Common]\r\n");
    EXPECT_EQ(pp::GetInt(L"Common", L"RunCount", 0, Path()), 42);
}

TEST_F(ProfileFile, NewFileAndUnterminatedLastLine) {
    EXPECT_TRUE(pp::WriteString(L"Common", L"RunCount", L"1", Path()));
    EXPECT_EQ(Bytes(), "[Common]\nRunCount=1\n");
    Put("[Common]\nA=1");
    EXPECT_TRUE(pp::WriteString(L"Common", L"B", L"2", Path()));
    EXPECT_EQ(Bytes(), "[Common]\nA=1\nB=2\n");
}

TEST_F(ProfileFile, Utf16FileStaysUtf16) {
    const std::u16string text = u"\uFEFF[Install]\r\nInstallType=1\r\n";
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    Put(bytes);
    EXPECT_EQ(pp::GetInt(L"Install", L"InstallType", 0, Path()), 1);
    EXPECT_TRUE(pp::WriteString(L"Install", L"GUID", L"G", Path()));
    EXPECT_EQ(pp::GetString(L"Install", L"GUID", L"", Path()), L"G");
    EXPECT_EQ(Bytes().substr(0, 2), "\xFF\xFE");
}

TEST_F(ProfileFile, DamagedFilesNeverHurt) {
    std::mt19937 rng(1);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) {
        c = static_cast<char>(rng());
    }
    Put(noise);
    EXPECT_EQ(Get(L"Common", L"Refer"), Get(L"Common", L"Refer"));  // reads, whatever it finds
    EXPECT_TRUE(pp::WriteString(L"Common", L"RunCount", L"7", Path()));
    EXPECT_EQ(pp::GetInt(L"Common", L"RunCount", 0, Path()), 7);

    // A 10 MB file is read without trouble (well under a second in a release build).
    std::string big = "[Common]\n";
    while (big.size() < 10 * 1024 * 1024) {
        big += "Filler=0123456789012345678901234567890123456789\n";
    }
    big += "RunCount=9\n";
    Put(big);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pp::GetInt(L"Common", L"RunCount", 0, Path()), 9);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));

    // A folder in place of the file reads as defaults and is not replaced.
    EXPECT_EQ(pp::GetString(L"Common", L"Refer", L"d", Utf8ToWide(dir_)), L"d");
    EXPECT_FALSE(pp::WriteString(L"Common", L"Refer", L"x", Utf8ToWide(dir_)));
    EXPECT_FALSE(pp::WriteString(L"Common", L"Refer", L"x", Utf8ToWide(dir_ + "/no/such/dir/f")));
}

namespace {
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes;
    for (char16_t c : text) {
        const auto lo = static_cast<char>(c & 0xFF);
        const auto hi = static_cast<char>(c >> 8);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}
}  // namespace

// Files written or published for the Windows client read as the Windows profile functions read
// them.
TEST_F(ProfileFile, ReadsFilesMadeForWindowsAsWindowsDoes) {
    using namespace std::string_literals;
    const struct {
        std::string file;
        const wchar_t* section;
        const wchar_t* key;
        const wchar_t* fallback;
        const wchar_t* expected;
    } cases[] = {
        // Lines that end in a lone CR.
        {"[Common]\rRefer=cr\rUID=u\r", L"Common", L"Refer", L"d", L"cr"},
        {"[Common]\rRefer=cr\rUID=u\r", L"Common", L"UID", L"d", L"u"},
        {"[A]\rx=1\r[B]\rx=2", L"B", L"x", L"d", L"2"},
        {"[A]\r\n\rx=1\n\r\n", L"A", L"x", L"d", L"1"},  // mixed terminators
        // Only the first section of a name is searched.
        {"[A]\nx=1\n[B]\ny=2\n[a]\ny=3\nz=4\n", L"A", L"y", L"d", L"d"},
        {"[A]\nx=1\n[a]\nx=3\n", L"A", L"x", L"d", L"1"},
        {"[A]\n[B]\n[A]\nx=1\n", L"A", L"x", L"d", L"d"},  // an empty first section counts
        // An unclosed header is an ordinary line: the section before it goes on.
        {"[A]\n[broken\nx=1\n", L"A", L"x", L"d", L"1"},
        {"[A]\n[broken\nx=1\n", L"broken", L"x", L"d", L"d"},
        {"[A]\n[b=1\n", L"A", L"[b", L"d", L"1"},
        {"[A]\n[]\nx=1\n", L"A", L"x", L"d", L"d"},  // "[]" is a closed header with no name
        // The lines before the first header are the first section without a name; a later
        // header without a name is a second one and is not searched.
        {"x=0\n[A]\n[]\nx=1\n", L"", L"x", L"d", L"0"},
        {"[A]\n[]\nx=1\n", L"", L"x", L"d", L"d"},
        {"[ ]\nx=1\n", L" ", L"x", L"d", L"d"},
        // A header's name ends at its last ']'.
        {"[a]b]\nx=1\n", L"a]b", L"x", L"d", L"1"},
        {"[a]b]\nx=1\n", L"a", L"x", L"d", L"d"},
        {"[A] ; c\nx=1\n", L"A", L"x", L"d", L"1"},
        // A line without '=' is a key without a value: it reads as missing and hides the
        // lines of that key after it.
        {"[A]\nx\nx=1\n", L"A", L"x", L"d", L"d"},
        {"[A]\ny\nx=1\n", L"A", L"x", L"d", L"1"},
        {"[A]\n[b\n", L"A", L"[b", L"d", L"d"},
        // A NUL ends a value; quotes are taken off what is left.
        {"[A]\nx=ab\0cd\ny=2\n"s, L"A", L"x", L"d", L"ab"},
        {"[A]\nx=ab\0cd\ny=2\n"s, L"A", L"y", L"d", L"2"},
        {"[A]\nx=\"ab\0cd\"\n"s, L"A", L"x", L"d", L"\"ab"},
        {"[A]\nx= \"ab\"\0\n"s, L"A", L"x", L"d", L"ab"},
        {"[A]\nx=ab \0cd\n"s, L"A", L"x", L"d", L"ab "},
        {"[A]\nx=\0\n"s, L"A", L"x", L"d", L""},
        // Trailing spaces of a default go, all but its first character; leading ones, tabs
        // and the blanks inside quotes stay.
        {"", L"A", L"x", L"  pad  ", L"  pad"},
        {"", L"A", L"x", L"   ", L" "},
        {"", L"A", L"x", L"pad\t", L"pad\t"},
        {"[A]\nx=\" v \"\n", L"A", L"x", L"d", L" v "},
        // UTF-16 big endian with its mark.
        {Utf16(u"\uFEFF[A]\r\nx=\u4E2D\u6587\r\n", true), L"A", L"x", L"d", L"\u4E2D\u6587"},
        {Utf16(u"\uFEFF[A]\rx=1\r[A]\rx=2\r", true), L"A", L"x", L"d", L"1"},
        {Utf16(u"\uFEFF[A]\rx=1\r", false), L"A", L"x", L"d", L"1"},
        // A stray last byte of a UTF-16 file is a character of its own.
        {Utf16(u"\uFEFF[A]\r\nx=1", false) + "2", L"A", L"x", L"d", L"12"},
        {Utf16(u"\uFEFF[A]\r\nx=1", true) + "2", L"A", L"x", L"d", L"12"},
    };
    for (const auto& c : cases) {
        Put(c.file);
        EXPECT_EQ(pp::GetString(c.section, c.key, c.fallback, Path()), c.expected)
            << "[" << WideToUtf8(c.section) << "] " << WideToUtf8(c.key) << " in "
            << ::testing::PrintToString(c.file);
    }
}

TEST_F(ProfileFile, WritesKeepEachFilesOwnLineEndsAndTheFirstSection) {
    const struct {
        std::string before;
        const wchar_t* section;
        const wchar_t* key;
        std::string after;
    } cases[] = {
        {"[A]\rx=1\r", L"A", L"x", "[A]\rx=v\r"},
        {"[A]\rx=1\r", L"A", L"y", "[A]\rx=1\ry=v\r"},
        {"[A]\rx=1", L"B", L"y", "[A]\rx=1\r[B]\ry=v\r"},
        {"[A]\r\nx=1\n", L"A", L"y", "[A]\r\nx=1\ny=v\r\n"},  // the first line end sets the style
        {"[A]\nx=1\n[B]\n[a]\nx=2\ny=3\n", L"A", L"y", "[A]\nx=1\ny=v\n[B]\n[a]\nx=2\ny=3\n"},
        {"[A]\nx=1\n[a]\nx=2\n", L"a", L"x", "[A]\nx=v\n[a]\nx=2\n"},
        {"[A]\n[broken\n", L"broken", L"x", "[A]\n[broken\n[broken]\nx=v\n"},
        {"[A]\n[broken\n", L"A", L"x", "[A]\n[broken\nx=v\n"},
        {"[A]\n X \nx=1\n", L"A", L"x", "[A]\nX=v\nx=1\n"},  // a key without a value gets one
        // Names are stored as they are matched, without the blanks around them.
        {"[A]\n", L" A ", L" k ", "[A]\nk=v\n"},
        {"", L"\tS ", L" k", "[S]\nk=v\n"},
    };
    for (const auto& c : cases) {
        Put(c.before);
        EXPECT_TRUE(pp::WriteString(c.section, c.key, L"v", Path()));
        EXPECT_EQ(Bytes(), c.after) << ::testing::PrintToString(c.before);
        EXPECT_EQ(pp::GetString(c.section, c.key, L"", Path()), L"v");
    }
}

TEST_F(ProfileFile, Utf16FilesKeepTheirByteOrderAndAStrayByteIsAligned) {
    for (const bool bigEndian : {false, true}) {
        const std::string start = Utf16(u"\uFEFF[A]\r\nx=1\r\n", bigEndian);
        for (const std::string& stray : {std::string(), std::string("\x41")}) {
            Put(start + stray);
            for (int i = 0; i < 5; ++i) {
                const std::wstring value = L"v" + std::to_wstring(i);
                ASSERT_TRUE(pp::WriteString(L"A", L"k" + std::to_wstring(i), value, Path()));
                ASSERT_EQ(pp::GetString(L"A", L"k" + std::to_wstring(i), L"", Path()), value);
            }
            // The stray byte became the character U+0041 on a line of its own.
            EXPECT_EQ(Bytes(),
                      Utf16(stray.empty() ? u"\uFEFF[A]\r\nx=1\r\n" : u"\uFEFF[A]\r\nx=1\r\nA\r\n",
                            bigEndian) +
                          Utf16(u"k0=v0\r\nk1=v1\r\nk2=v2\r\nk3=v3\r\nk4=v4\r\n", bigEndian))
                << "big endian " << bigEndian << ", stray byte " << !stray.empty();
            EXPECT_EQ(pp::GetString(L"A", L"x", L"", Path()), L"1");
        }
    }
}

// Characters beyond the basic plane (a surrogate pair in UTF-16, and in a 2-byte wchar_t) in
// names and values, through every encoding a file can have: what is written reads back, and
// the file holds the character in its own encoding.
TEST_F(ProfileFile, CharactersBeyondTheBasicPlaneSurviveEveryEncoding) {
    const std::wstring value = L"\U0001F600\u6E38\U00020000";
    const std::wstring key = L"k\U0001F600";
    const struct {
        const char* name;
        std::string before;
        std::string stored;  // the new line as the file holds it
    } cases[] = {
        {"UTF-8", "[A]\n", "k\xF0\x9F\x98\x80=\xF0\x9F\x98\x80\xE6\xB8\xB8\xF0\xA0\x80\x80\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[A]\n",
         "k\xF0\x9F\x98\x80=\xF0\x9F\x98\x80\xE6\xB8\xB8\xF0\xA0\x80\x80\n"},
        {"UTF-16LE", Utf16(u"\uFEFF[A]\r\n", false),
         Utf16(u"k\U0001F600=\U0001F600\u6E38\U00020000\r\n", false)},
        {"UTF-16BE", Utf16(u"\uFEFF[A]\r\n", true),
         Utf16(u"k\U0001F600=\U0001F600\u6E38\U00020000\r\n", true)},
    };
    for (const auto& c : cases) {
        Put(c.before);
        EXPECT_TRUE(pp::WriteString(L"A", key, value, Path())) << c.name;
        EXPECT_EQ(Bytes(), c.before + c.stored) << c.name;
        EXPECT_EQ(pp::GetString(L"A", key, L"", Path()), value) << c.name;
        EXPECT_EQ(pp::GetString(L"a", L"K\U0001F600", L"", Path()), value) << c.name;
    }
    // A pair read from a file someone else wrote.
    Put(Utf16(u"\uFEFF[\U0001F600]\r\nx=\U0001F600\r\n", false));
    EXPECT_EQ(pp::GetString(L"\U0001F600", L"x", L"", Path()), L"\U0001F600");
}

TEST_F(ProfileFile, LeftoverTemporaryFilesAreRemovedByTheNextWrite) {
    auto names = [this] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(test_files::FsPath(dir_))) {
            found.insert(test_files::Utf8Of(entry.path().filename()));
        }
        return found;
    };
    Put("[A]\nx=1\n");
    for (const char* stale : {"Brisel.ini.Ab3xYz", "Brisel.ini.9qQ9qQ"}) {
        ASSERT_TRUE(test_files::WriteBytes(dir_ + "/" + stale, "[A]\nx=half"));
    }
    // Names a person would give a copy, and names that are not files, stay.
    std::set<std::string> expected = {
        "Brisel.ini",       "Brisel.ini.backup", "Brisel.ini.BAK123", "Brisel.ini.Ab3xYzz",
        "Other.ini.Ab3xYz", "Brisel.ini.lock",   "Brisel.ini.Dir3cT"};
    for (const std::string& kept : expected) {
        if (kept != "Brisel.ini" && kept != "Brisel.ini.Dir3cT") {
            ASSERT_TRUE(test_files::WriteBytes(dir_ + "/" + kept, "keep"));
        }
    }
    ASSERT_TRUE(test_files::MakeFolder(dir_ + "/Brisel.ini.Dir3cT"));
#ifndef _WIN32
    ASSERT_EQ(symlink("Brisel.ini.backup", (dir_ + "/Brisel.ini.Lnk4Xy").c_str()), 0);
    expected.insert("Brisel.ini.Lnk4Xy");
#endif

    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"2", Path()));
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(pp::GetString(L"A", L"x", L"", Path()), L"2");
}

// Threads of one process that write at once are as safe as processes: each FileLock and each
// write takes the lock of its own, so no count and no key is lost.
TEST_F(ProfileFile, ThreadsWritingAtOnceLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    Put("[Common]\nRunCount=0\n");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                {
                    const pp::FileLock lock(Path());
                    const int32_t n = pp::GetInt(L"Common", L"RunCount", 0, Path());
                    if (!lock.Held() ||
                        !pp::WriteString(L"Common", L"RunCount", std::to_wstring(n + 1), Path())) {
                        ++failures;
                    }
                }
                if (i % 10 == 0 && !pp::WriteString(L"Own" + std::to_wstring(t),
                                                    L"K" + std::to_wstring(i), L"1", Path())) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(pp::GetInt(L"Common", L"RunCount", 0, Path()), kThreads * kRounds);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kRounds; i += 10) {
            EXPECT_EQ(pp::GetInt(L"Own" + std::to_wstring(t), L"K" + std::to_wstring(i), 0, Path()),
                      1)
                << t << " " << i;
        }
    }
}
