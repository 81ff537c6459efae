/*
 * Exercises the helpers that ask the operating system for something: new identifiers, folders,
 * code page conversions, an installed program's path, the temporary folder, local time and private
 * file modes. Cases that need files make them in fresh temporary folders. Those relying on POSIX
 * modes, links or XDG variables are built only outside Windows. Some change process-wide state,
 * the environment or the umask, and put it out of effect again before later tests run.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>  // the folders of the XDG case (Linux only)

#include <cwctype>
#include <filesystem>
#include <fstream>

#include "system/environment.h"
#include "util/text.h"

#include "test_files.h"

namespace {
#ifndef _WIN32
// mkdtemp replaces the X's in place, so the template must be a writable local array. The returned
// pointer refers to that array and is copied into the string before the array goes away.
std::string MakeTempDir() {
    char tmpl[] = "/tmp/brisel-env-XXXXXX";
    return mkdtemp(tmpl);
}
#endif
}  // namespace

TEST(Environment, NewGuidString) {
    const std::wstring a = NewGuidString();
    // 32 hexadecimal digits and 4 hyphens, in groups of 8, 4, 4, 4 and 12, which puts the hyphens
    // at 8, 13, 18 and 23.
    ASSERT_EQ(a.size(), 36u);
    for (size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(a[i], L'-');
        } else {
            // iswxdigit accepts 'a' to 'f' as well, so the second test is what demands upper case;
            // decimal digits pass both.
            EXPECT_TRUE(std::iswxdigit(static_cast<wint_t>(a[i])) && !std::iswlower(a[i])) << i;
        }
    }
    EXPECT_NE(a, NewGuidString());
}

TEST(Environment, MakeDirectories) {
    EXPECT_FALSE(MakeDirectories(nullptr));
    const test_files::TempFolder temp("brisel-env");
    const std::string root = temp.Path();
    ASSERT_FALSE(root.empty());
    // None of the three levels exists yet, so one call has to create x, y and z in turn.
    const std::wstring deep = Utf8ToWide(root) + L"/x/y/z/";
    EXPECT_TRUE(MakeDirectories(deep.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(test_files::FsPath(root + "/x/y/z")));
    EXPECT_TRUE(MakeDirectories(deep.c_str()));  // all present: nothing to create
    const std::wstring noSlash = Utf8ToWide(root) + L"/file";
    ASSERT_TRUE(test_files::WriteBytes(root + "/file", "x"));
    EXPECT_TRUE(MakeDirectories(noSlash.c_str()));  // a file counts as existing
    // Here the file stands where a parent folder is needed, so nothing can be made below it and
    // the call must report failure.
    const std::wstring blocked = Utf8ToWide(root) + L"/file/sub/";
    EXPECT_FALSE(MakeDirectories(blocked.c_str()));
}

TEST(Environment, CodePageConversions) {
    std::string narrow = "keep";
    // The cast gives the null pointer a character type for overload resolution. Null is refused
    // and leaves the output as it was, while an empty text is a valid input that clears it.
    EXPECT_FALSE(ToNarrow(static_cast<const wchar_t*>(nullptr), narrow));
    EXPECT_EQ(narrow, "keep");
    EXPECT_TRUE(ToNarrow(L"", narrow));
    EXPECT_EQ(narrow, "");
    std::wstring wide = L"keep";
    EXPECT_FALSE(ToWide(static_cast<const char*>(nullptr), wide));
    EXPECT_EQ(wide, L"keep");
#ifndef _WIN32
    // Without a locale in the environment the code page is UTF-8.
    EXPECT_EQ(ToWide(ToNarrow(std::wstring(L"a游b"))), L"a游b");
#endif
}

#ifndef _WIN32
// The variable lists folders separated by ':'. The first holds no install.ini, so the search has
// to go on to the second, and the argument is appended to the Path found there.
TEST(Environment, ExplorerPathFromXdgConfigDirs) {
    const std::string first = MakeTempDir();
    const std::string second = MakeTempDir();
    mkdir((second + "/OrloExplorer").c_str(), 0755);
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the lookup reads it.
    std::ofstream(second + "/OrloExplorer/install.ini") << "[OrloExplorer]\nPath=/opt/orlo\n";
    setenv("XDG_CONFIG_DIRS", (first + ":" + second).c_str(), 1);
    EXPECT_EQ(LookupExplorerPath(L"/OrloExplorer.exe"), L"/opt/orlo/OrloExplorer.exe");

    // Opening the file again truncates it, so this Path of 141 characters, the slash included,
    // replaces the earlier one.
    std::ofstream(second + "/OrloExplorer/install.ini")
        << "[OrloExplorer]\nPath=/" << std::string(140, 'p') << "\n";
    EXPECT_EQ(LookupExplorerPath(L"/OrloExplorer.exe"), L"");  // longer than the record holds
    setenv("XDG_CONFIG_DIRS", first.c_str(), 1);
    EXPECT_EQ(LookupExplorerPath(L"/OrloExplorer.exe"), L"");
    // The environment belongs to the whole process; without this, later tests would search these
    // folders too.
    unsetenv("XDG_CONFIG_DIRS");
}
#endif

TEST(Environment, TempDirAndTime) {
    const std::wstring temp = GetTempDir();
    ASSERT_FALSE(temp.empty());
#ifndef _WIN32
    EXPECT_EQ(temp.front(), L'/');
    // The trailing separator lets a caller append a file name directly.
    EXPECT_EQ(temp.back(), L'/');
#else
    EXPECT_EQ(temp.back(), L'\\');
#endif
    // 19 is a four-digit year, five two-digit fields and five separators; without separators 14
    // digits remain. A field that lost its leading zero would shorten the text.
    EXPECT_EQ(FormatLocalTime(L"%Y-%m-%d %H:%M:%S").size(), 19u);
    EXPECT_EQ(FormatLocalTime(L"%Y%m%d%H%M%S").size(), 14u);
    EXPECT_TRUE(GetOsBits() == 64 || GetOsBits() == 32);
}

#ifndef _WIN32
#include <unistd.h>

#include "platform/env.h"

// Folders and files of the client are the user's alone, made so without following a link or
// touching what is no folder or regular file of this user's.
TEST(Environment, KeepPrivateTightensOnlyOwnFoldersAndFiles) {
    const test_files::TempFolder temp("brisel-private");
    const std::string root = temp.Path();
    ASSERT_FALSE(root.empty());
    // Under this mask an ordinary folder would remain readable by others, so a mode of 0700 has to
    // come from CreateFolder itself. The mask is process-wide and is restored before any assertion
    // can leave the test.
    const mode_t mask = umask(022);
    EXPECT_TRUE(platform::env::CreateFolder(Utf8ToWide(root + "/new")));
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat((root + "/new").c_str(), &st), 0);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type that
    // st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    ASSERT_EQ(mkdir((root + "/dir").c_str(), 0755), 0);
    ASSERT_TRUE(test_files::WriteBytes(root + "/file", "x"));
    // chmod sets the mode exactly, whereas a mode given at creation is trimmed by the umask.
    ASSERT_EQ(chmod((root + "/file").c_str(), 0664), 0);
    ASSERT_TRUE(test_files::WriteBytes(root + "/target", "x"));
    ASSERT_EQ(chmod((root + "/target").c_str(), 0644), 0);
    ASSERT_EQ(symlink("target", (root + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
    const struct {
        const char* name;
        bool result;
        const char* checked;  // whose mode is then read
        mode_t mode;
    } cases[] = {
        {"dir", true, "dir", 0700},       {"file", true, "file", 0600},
        {"link", false, "target", 0644},  {"fifo", false, "fifo", 0644},
        {"missing", false, "missing", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::env::KeepPrivate(Utf8ToWide(root + "/" + c.name)), c.result) << c.name;
        struct stat now {};
        // Mode 0 marks the row with no file to look at.
        if (c.mode != 0) {
            // For "link" the file examined is its target: a mode still at 0644 shows that the link
            // was not followed.
            ASSERT_EQ(lstat((root + "/" + c.checked).c_str(), &now), 0) << c.name;
            EXPECT_EQ(now.st_mode & 07777, c.mode) << c.name;
        }
    }
    // KeepPrivateFile creates a file that is missing, where KeepPrivate returned false for
    // "missing".
    EXPECT_TRUE(platform::env::KeepPrivateFile(Utf8ToWide(root + "/made")));
    ASSERT_EQ(stat((root + "/made").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(platform::env::KeepPrivateFile(Utf8ToWide(root + "/link")));
    // Giving a file away takes root. Root could also change its mode, so the refusal below must
    // come from comparing owners, not from a failed chmod.
    if (geteuid() == 0) {  // another user's file is left to that user
        ASSERT_EQ(chown((root + "/file").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod((root + "/file").c_str(), 0644), 0);
        EXPECT_FALSE(platform::env::KeepPrivate(Utf8ToWide(root + "/file")));
        ASSERT_EQ(stat((root + "/file").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
    }
}
#endif
