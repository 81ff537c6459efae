#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "platform/profile.h"
#include "util/text.h"

namespace pp = platform::profile;

namespace {
class ProfileFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brisel-ini-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = dir_ + "/Brisel.ini";
    }
    void Put(const std::string& bytes) const { std::ofstream(path_, std::ios::binary) << bytes; }
    std::string Bytes() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::wstring Path() const { return Utf8ToWide(path_); }
    std::wstring Get(const wchar_t* section, const wchar_t* key) const {
        return pp::GetString(section, key, L"<default>", Path());
    }
    std::string dir_;
    std::string path_;
};
}  // namespace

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

TEST_F(ProfileFile, ReadOnlyFilesAreNotWritten) {
    const std::string before = "[A]\nx=1\n";
    const struct {
        mode_t mode;
        bool written;
    } cases[] = {{0444, false}, {0400, false}, {0555, false}, {0644, true}, {0600, true}};
    for (const auto& c : cases) {
        unlink(path_.c_str());
        Put(before);
        ASSERT_EQ(chmod(path_.c_str(), c.mode), 0);
        EXPECT_EQ(pp::WriteString(L"A", L"x", L"2", Path()), c.written) << std::oct << c.mode;
        EXPECT_EQ(Bytes(), c.written ? "[A]\nx=2\n" : before) << std::oct << c.mode;
        struct stat st {};
        ASSERT_EQ(stat(path_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);  // the file keeps its mode either way
    }
}

TEST_F(ProfileFile, WritesGoThroughSymbolicLinksToTheirTarget) {
    const std::string real = dir_ + "/real/settings.ini";
    ASSERT_EQ(mkdir((dir_ + "/real").c_str(), 0700), 0);
    std::ofstream(real) << "[A]\nx=1\n";
    const struct {
        std::string link;   // what Brisel.ini points at
        std::string chain;  // a second link it goes through, or empty
    } cases[] = {
        {real, ""},
        {"real/settings.ini", ""},  // relative to the link's own folder
        {dir_ + "/middle", "real/settings.ini"},
    };
    int round = 0;
    for (const auto& c : cases) {
        unlink(path_.c_str());
        unlink((dir_ + "/middle").c_str());
        ASSERT_EQ(symlink(c.link.c_str(), path_.c_str()), 0);
        if (!c.chain.empty()) {
            ASSERT_EQ(symlink(c.chain.c_str(), (dir_ + "/middle").c_str()), 0);
        }
        const std::wstring value = std::to_wstring(++round);
        EXPECT_TRUE(pp::WriteString(L"A", L"x", value, Path())) << c.link;
        struct stat st {};
        ASSERT_EQ(lstat(path_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.link;  // the link stays a link
        std::ifstream in(real);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "[A]\nx=" + WideToUtf8(value) + "\n") << c.link;
    }

    // A link to a file not made yet makes it; a loop of links is refused.
    unlink(path_.c_str());
    ASSERT_EQ(symlink("real/new.ini", path_.c_str()), 0);
    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"n", Path()));
    EXPECT_EQ(pp::GetString(L"A", L"x", L"", Utf8ToWide(dir_ + "/real/new.ini")), L"n");
    unlink(path_.c_str());
    ASSERT_EQ(symlink("Brisel.ini", path_.c_str()), 0);
    EXPECT_FALSE(pp::WriteString(L"A", L"x", L"n", Path()));
}

TEST_F(ProfileFile, LeftoverTemporaryFilesAreRemovedByTheNextWrite) {
    auto names = [this] {
        std::set<std::string> found;
        DIR* d = opendir(dir_.c_str());
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                found.insert(name);
            }
        }
        closedir(d);
        return found;
    };
    Put("[A]\nx=1\n");
    for (const char* stale : {"Brisel.ini.Ab3xYz", "Brisel.ini.9qQ9qQ"}) {
        std::ofstream(dir_ + "/" + stale) << "[A]\nx=half";
    }
    // Names a person would give a copy, and names that are not files, stay.
    for (const char* kept : {"Brisel.ini.backup", "Brisel.ini.BAK123", "Brisel.ini.Ab3xYzz",
                             "Other.ini.Ab3xYz", "Brisel.ini.lock"}) {
        std::ofstream(dir_ + "/" + kept) << "keep";
    }
    ASSERT_EQ(mkdir((dir_ + "/Brisel.ini.Dir3cT").c_str(), 0700), 0);
    ASSERT_EQ(symlink("Brisel.ini.backup", (dir_ + "/Brisel.ini.Lnk4Xy").c_str()), 0);

    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"2", Path()));
    EXPECT_EQ(names(),
              (std::set<std::string>{"Brisel.ini", "Brisel.ini.backup", "Brisel.ini.BAK123",
                                     "Brisel.ini.Ab3xYzz", "Other.ini.Ab3xYz", "Brisel.ini.lock",
                                     "Brisel.ini.Dir3cT", "Brisel.ini.Lnk4Xy"}));
    EXPECT_EQ(pp::GetString(L"A", L"x", L"", Path()), L"2");
}

// Several processes updating the file at once: each counts up under the lock, and each also
// writes keys of its own without one; no count and no key is lost.
TEST_F(ProfileFile, ConcurrentWritersLoseNothing) {
    constexpr int kProcesses = 4;
    constexpr int kRounds = 150;
    Put("[Common]\nRunCount=0\n");
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kRounds; ++i) {
                {
                    const pp::FileLock lock(Path());
                    ok = ok && lock.Held();
                    const int32_t n = pp::GetInt(L"Common", L"RunCount", 0, Path());
                    ok = ok &&
                         pp::WriteString(L"Common", L"RunCount", std::to_wstring(n + 1), Path());
                }
                if (i % 10 == 0) {
                    ok = ok && pp::WriteString(L"Own" + std::to_wstring(p),
                                               L"K" + std::to_wstring(i), L"1", Path());
                }
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(pp::GetInt(L"Common", L"RunCount", 0, Path()), kProcesses * kRounds);
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kRounds; i += 10) {
            EXPECT_EQ(pp::GetInt(L"Own" + std::to_wstring(p), L"K" + std::to_wstring(i), 0, Path()),
                      1)
                << p << " " << i;
        }
    }
}

// A link and its target share one lock: a write through the target waits while another process
// holds the lock taken through the link, then goes through.
TEST_F(ProfileFile, TheLockBelongsToTheFileNotToItsName) {
    const std::string real = dir_ + "/real.ini";
    std::ofstream(real) << "[A]\nx=1\n";
    ASSERT_EQ(symlink("real.ini", path_.c_str()), 0);
    int go[2];
    int done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char byte = 0;
        (void)!read(go[0], &byte, 1);
        byte = pp::WriteString(L"A", L"x", L"child", Utf8ToWide(real)) ? 'y' : 'n';
        (void)!write(done[1], &byte, 1);
        _exit(0);
    }
    close(done[1]);
    auto holder = std::make_unique<pp::FileLock>(Path());
    ASSERT_TRUE(holder->Held());
    ASSERT_EQ(write(go[1], "g", 1), 1);
    // While the lock is held the child's write cannot finish.
    for (int i = 0; i < 20; ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0);
        usleep(10 * 1000);
    }
    EXPECT_EQ(pp::GetString(L"A", L"x", L"", Path()), L"1");
    // The holding thread itself writes on under its lock.
    EXPECT_TRUE(pp::WriteString(L"A", L"y", L"parent", Path()));
    holder.reset();
    char byte = 0;
    EXPECT_EQ(read(done[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {go[0], go[1], done[0]}) {
        close(fd);
    }
    EXPECT_EQ(pp::GetString(L"A", L"x", L"", Path()), L"child");
    EXPECT_EQ(pp::GetString(L"A", L"y", L"", Path()), L"parent");
}

// A process that holds the lock and never lets go (stopped, hung) costs a later write a bounded
// wait and a failed write, never a hang; the file stays as it was.
TEST_F(ProfileFile, ALockThatIsNeverReleasedFailsTheWriteInBoundedTime) {
    Put("[A]\nx=1\n");
    int held[2];
    int quit[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(quit), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const pp::FileLock lock(Path());
        char byte = lock.Held() ? 'y' : 'n';
        (void)!write(held[1], &byte, 1);
        (void)!read(quit[0], &byte, 1);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pp::WriteString(L"A", L"x", L"2", Path()));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(5));
    EXPECT_LT(waited, std::chrono::seconds(60));
    ASSERT_EQ(write(quit[1], "q", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {held[0], held[1], quit[0], quit[1]}) {
        close(fd);
    }
    EXPECT_EQ(Bytes(), "[A]\nx=1\n");
    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"2", Path()));  // and works again once it is free
}
