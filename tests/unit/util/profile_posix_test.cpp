// The ini module's POSIX file side: modes, symbolic links, and the lock between processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/common/profile_file.h"
#include "profile_fixture.h"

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
// wait (10 s, shortened here) and a failed write, never a hang; the file stays as it was.
TEST_F(ProfileFile, ALockThatIsNeverReleasedFailsTheWriteInBoundedTime) {
    namespace pf = platform::profile::file;
    EXPECT_EQ(pf::LockWait(), std::chrono::seconds(10));
    const auto wait = std::chrono::milliseconds(300);
    pf::SetLockWait(wait);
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
    EXPECT_GE(waited, wait);
    EXPECT_LT(waited, std::chrono::seconds(60));
    ASSERT_EQ(write(quit[1], "q", 1), 1);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {held[0], held[1], quit[0], quit[1]}) {
        close(fd);
    }
    EXPECT_EQ(Bytes(), "[A]\nx=1\n");
    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"2", Path()));  // and works again once it is free
    pf::SetLockWait(std::chrono::seconds(10));
}

// A pipe under the settings file's name or its lock's, planted by anyone, is refused at once:
// reads give the default, writes fail, and nothing waits for a writer that never comes.
TEST_F(ProfileFile, PipesInPlaceOfTheFileOrItsLockAreRefusedAtOnce) {
    const std::string lock = path_ + ".lock";
    for (const std::string& fifo : {path_, lock}) {
        unlink(path_.c_str());
        unlink(lock.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Get(L"A", L"x"), L"<default>") << fifo;
        EXPECT_FALSE(pp::WriteString(L"A", L"x", L"1", Path())) << fifo;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << fifo;
        struct stat st {};
        ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << fifo;  // left as it was
    }
}

// Whatever the umask, a new settings file and its lock are the user's alone; an own lock that
// an earlier version left readable is tightened.
TEST_F(ProfileFile, NewFilesAndTheLockArePrivate) {
    const std::string lock = path_ + ".lock";
    for (mode_t mask : {022, 002, 0}) {
        unlink(path_.c_str());
        unlink(lock.c_str());
        const mode_t before = umask(mask);
        EXPECT_TRUE(pp::WriteString(L"A", L"x", L"1", Path()));
        umask(before);
        for (const std::string& name : {path_, lock}) {
            struct stat st {};
            ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << name << " umask " << std::oct << mask;
        }
    }
    ASSERT_EQ(chmod(lock.c_str(), 0644), 0);
    EXPECT_TRUE(pp::WriteString(L"A", L"x", L"2", Path()));
    struct stat st {};
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}
