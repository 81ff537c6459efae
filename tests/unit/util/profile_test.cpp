#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <random>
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
    EXPECT_EQ(Get(L"Common", L"Late"), L"yes");  // a repeated section is searched too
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
