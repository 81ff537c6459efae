// Starting a verified installer: the bytes that run are the bytes that were verified, however
// the file at the path is replaced or rewritten while it is read, directly and through the
// elevation helper under a stand-in pkexec.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <brisel_build_config.h>

#include <map>
#include <vector>

#include "platform/installer.h"
#include "util/text.h"

namespace installer = platform::installer;
using installer::StartResult;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Waits up to ten seconds for a file to hold a whole line; its text without the newline.
std::string AwaitLine(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const std::string text = Read(path);
        if (!text.empty() && text.back() == '\n') {
            return text.substr(0, text.size() - 1);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class Installers : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brisel-installer-XXXXXX";
        dir_ = mkdtemp(tmpl);
        chmod(dir_.c_str(), 0755);  // the helper's stand-in may run as another user
        path_ = dir_ + "/KopaBriselUpgrade.exe";
        ran_ = dir_ + "/ran";
        // The genuine installer writes "genuine" and its arguments; the padding
        // after its exit makes it large enough to be read in many pieces.
        std::ofstream(dir_ + "/genuine.sh", std::ios::binary)
            << "#!/bin/sh\necho \"genuine $*\" >> " << ran_ << "\nexit 0\n"
            << std::string(4 << 20, '#') << "\n";
        std::ofstream(dir_ + "/evil", std::ios::binary)
            << "#!/bin/sh\necho \"evil\" >> " << ran_ << "\nexit 0\n";
        chmod((dir_ + "/evil").c_str(), 0755);
        Sign("3.0.1.0", "genuine.sh", "genuine");
        ASSERT_FALSE(Read(dir_ + "/genuine").empty());
        PlaceGenuine();
        oldPath_ = getenv("PATH");
    }
    void TearDown() override {
        setenv("PATH", oldPath_.c_str(), 1);
        std::system(("rm -rf " + dir_).c_str());
    }
    void Sign(const std::string& version, const std::string& in, const std::string& out) const {
        const std::string command = std::string(BRISEL_SIGN_TOOL) + " sign " + BRISEL_DEMO_KEY +
                                    " " + version + " " + dir_ + "/" + in + " " + dir_ + "/" + out +
                                    " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void PlaceGenuine(const std::string& name = "genuine") const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << Read(dir_ + "/" + name);
    }
    StartResult Start(const std::string& want, std::string* version = nullptr) const {
        return installer::StartVerified(
            Utf8ToWide(path_), Read(BRISEL_DEMO_PUB).substr(0, 64),
            [&](const std::string& v) { return v == want; }, {L"/S", L"/VXUPGRADE"}, version);
    }
    // What ran, once something that was started has written its line; empty after ten seconds.
    std::string WhatRan() const { return AwaitLine(ran_); }
    bool NothingRan() const { return access(ran_.c_str(), F_OK) != 0; }
    // A pkexec first on PATH that runs body and then, like pkexec once allowed, replaces itself
    // by what it was asked to run.
    void FakePkexec(const std::string& body, const std::string& tail = "exec \"$@\"") {
        const std::string bin = dir_ + "/bin";
        mkdir(bin.c_str(), 0755);
        std::ofstream(bin + "/pkexec") << "#!/bin/sh\n" << body << "\n" << tail << "\n";
        chmod((bin + "/pkexec").c_str(), 0755);
        setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    }
    StartResult StartElevated(const std::string& version) const {
        return installer::StartVerifiedElevated(Utf8ToWide(BRISEL_UPGRADE_HELPER),
                                                Utf8ToWide(path_), version);
    }

    std::string dir_;
    std::string path_;
    std::string ran_;
    std::string oldPath_;
};

}  // namespace

TEST_F(Installers, OnlyAVerifiedFileForTheAcceptedVersionStarts) {
    std::string version;
    EXPECT_EQ(Start("3.0.1.0", &version), StartResult::Started);
    EXPECT_EQ(version, "3.0.1.0");
    // Started with the switches.
    EXPECT_EQ(WhatRan(), "genuine /S /VXUPGRADE");
    std::remove(ran_.c_str());

    EXPECT_EQ(Start("3.0.2.0", &version), StartResult::NotVerified);
    EXPECT_EQ(version, "3.0.1.0");  // verified, but not the version wanted

    std::rename((dir_ + "/evil").c_str(), path_.c_str());
    EXPECT_EQ(Start("3.0.1.0", &version), StartResult::NotVerified);
    EXPECT_EQ(version, "");
    std::remove(path_.c_str());
    EXPECT_EQ(Start("3.0.1.0"), StartResult::NotVerified);  // missing
    ASSERT_EQ(symlink((dir_ + "/genuine").c_str(), path_.c_str()), 0);
    EXPECT_EQ(Start("3.0.1.0"), StartResult::NotVerified);  // a link, however good its target
    std::remove(path_.c_str());
    // Larger than the client downloads (a sparse file): refused before anything is copied.
    std::ofstream(path_, std::ios::binary) << "x";
    ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(build_config::kMaxInstallerBytes) + 1), 0);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Start("3.0.1.0"), StartResult::NotVerified);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_TRUE(NothingRan());
}

// Each moment of the road, as inotify reports it: before the file is opened, once it is open,
// after the first and after a later piece has been read, once it is closed. At each the file is
// either replaced (a new file renamed over it) or rewritten in place (the same inode).
TEST_F(Installers, AFileSwappedAtAnyMomentNeverRuns) {
    const struct {
        const char* moment;
        uint32_t mask;  // 0: before the start
        int occurrence;
    } moments[] = {
        {"before the open", 0, 0},       {"open", IN_OPEN, 1},
        {"first read", IN_ACCESS, 1},    {"later read", IN_ACCESS, 6},
        {"closed", IN_CLOSE_NOWRITE, 1},
    };
    for (const auto& m : moments) {
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(std::string(m.moment) + (inPlace ? ", rewritten" : ", replaced"));
            std::remove(ran_.c_str());
            PlaceGenuine();
            const auto swap = [&] {
                if (inPlace) {
                    std::ofstream(path_, std::ios::binary | std::ios::trunc)
                        << Read(dir_ + "/evil");
                } else {
                    const std::string fresh = dir_ + "/fresh";
                    std::ofstream(fresh, std::ios::binary) << Read(dir_ + "/evil");
                    std::rename(fresh.c_str(), path_.c_str());
                }
            };
            std::atomic<bool> swapped{false};
            std::atomic<bool> done{false};
            std::thread watcher;
            if (m.mask == 0) {
                swap();
                swapped = true;
            } else {
                const int in = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
                ASSERT_GE(in, 0);
                // Reads that follow each other unread are merged into one event by inotify:
                // when fewer are seen than asked for, the swap comes at the close instead.
                ASSERT_GE(inotify_add_watch(in, path_.c_str(), m.mask | IN_CLOSE_NOWRITE), 0);
                watcher = std::thread([&, in] {
                    int seen = 0;
                    alignas(inotify_event) char buffer[4096];
                    while (!swapped && !done) {
                        pollfd p{in, POLLIN, 0};
                        if (poll(&p, 1, 50) <= 0) {
                            continue;
                        }
                        const ssize_t n = read(in, buffer, sizeof(buffer));
                        for (ssize_t at = 0; at < n;) {
                            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                            const bool moment =
                                ((e->mask & m.mask) != 0 && ++seen == m.occurrence) ||
                                (m.mask == IN_ACCESS && (e->mask & IN_CLOSE_NOWRITE) != 0);
                            if (moment && !swapped) {
                                swap();
                                swapped = true;
                            }
                            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                        }
                    }
                    close(in);
                });
            }
            const StartResult result = Start("3.0.1.0");
            done = true;
            if (watcher.joinable()) {
                watcher.join();
            }
            EXPECT_TRUE(swapped);
            // Whatever was started is the verified installer; a refusal starts nothing.
            if (result == StartResult::Started) {
                EXPECT_EQ(WhatRan(), "genuine /S /VXUPGRADE");
            } else {
                EXPECT_EQ(result, StartResult::NotVerified);
                EXPECT_TRUE(NothingRan());
            }
            EXPECT_EQ(Read(ran_).find("evil"), std::string::npos);
        }
    }
}

TEST_F(Installers, TheHelperChecksAndStartsItsOwnCopy) {
    FakePkexec("echo \"$@\" > " + dir_ + "/asked");
    EXPECT_EQ(StartElevated("3.0.1.0"), StartResult::Started);
    EXPECT_EQ(WhatRan(), "genuine /S /VXUPGRADE");
    EXPECT_EQ(Read(dir_ + "/asked"),
              std::string(BRISEL_UPGRADE_HELPER) + " " + path_ + " 3.0.1.0\n");
    std::remove(ran_.c_str());

    // Between the client's check and the helper's start, whatever the user can do to the file
    // while the question is open: replace it, rewrite it, or point it elsewhere.
    const struct {
        const char* attack;
        std::string script;
    } attacks[] = {
        {"replaced", "cp " + dir_ + "/evil " + dir_ + "/fresh && mv " + dir_ + "/fresh " + path_},
        {"rewritten", "cat " + dir_ + "/evil > " + path_},
        {"linked", "rm " + path_ + " && ln -s " + dir_ + "/evil " + path_},
    };
    for (const auto& a : attacks) {
        SCOPED_TRACE(a.attack);
        PlaceGenuine();
        FakePkexec(a.script);
        EXPECT_EQ(StartElevated("3.0.1.0"), StartResult::NotVerified);
        EXPECT_TRUE(NothingRan());
    }

    // The helper takes the version it must find from its caller but the rest from itself: a
    // version the file was not signed for, or one not newer than the client, starts nothing.
    FakePkexec("");
    PlaceGenuine();
    EXPECT_EQ(StartElevated("3.0.2.0"), StartResult::NotVerified);
    Sign("3.0.0.0", "genuine.sh", "current");
    PlaceGenuine("current");
    EXPECT_EQ(StartElevated("3.0.0.0"), StartResult::NotVerified);
    EXPECT_TRUE(NothingRan());
}

TEST_F(Installers, DeclinedOrImpossibleElevationStartsNothing) {
    FakePkexec("", "exit 126");
    EXPECT_EQ(StartElevated("3.0.1.0"), StartResult::Declined);
    FakePkexec("", "exit 127");
    EXPECT_EQ(StartElevated("3.0.1.0"), StartResult::Declined);
    EXPECT_EQ(installer::StartVerifiedElevated(L"", Utf8ToWide(path_), "3.0.1.0"),
              StartResult::Failed);
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(StartElevated("3.0.1.0"), StartResult::Failed);
    EXPECT_TRUE(NothingRan());
}

// The one call for an elevated start asks nobody for a file that the helper would refuse: an
// unsigned or tampered file, or one signed for a version that is not accepted, never reaches
// pkexec. A file that passes goes to the helper that FindElevationHelper finds; this test
// program has none beside it, so that start fails, still without asking.
TEST_F(Installers, TheElevatedStartAsksOnlyForAFileTheHelperWouldStart) {
    const std::string asked = dir_ + "/asked";
    FakePkexec("echo asked >> " + asked, "exit 127");
    std::ofstream(dir_ + "/tampered", std::ios::binary) << Read(dir_ + "/genuine") << "x";
    const struct {
        const char* file;
        const char* accepted;
        StartResult result;
        const char* signedVersion;
    } cases[] = {
        {"evil", "3.0.1.0", StartResult::NotVerified, ""},
        {"tampered", "3.0.1.0", StartResult::NotVerified, ""},
        {"genuine", "3.0.2.0", StartResult::NotVerified, "3.0.1.0"},
        {"genuine", "3.0.1.0", StartResult::Failed, "3.0.1.0"},
    };
    for (const auto& c : cases) {
        PlaceGenuine(c.file);
        std::string version = "stale";
        const std::string want = c.accepted;
        EXPECT_EQ(
            installer::StartVerifiedAsAdministrator(
                Utf8ToWide(path_), Read(BRISEL_DEMO_PUB).substr(0, 64),
                [&](const std::string& v) { return v == want; }, {L"/S", L"/VXUPGRADE"}, &version),
            c.result)
            << c.file << " " << c.accepted;
        EXPECT_EQ(version, c.signedVersion) << c.file << " " << c.accepted;
    }
    EXPECT_EQ(installer::FindElevationHelper(), L"");
    EXPECT_NE(access(asked.c_str(), F_OK), 0) << "pkexec was asked";
    EXPECT_TRUE(NothingRan());
}

TEST_F(Installers, TheHelperMustBeWritableOnlyByRoot) {
    const std::string open = dir_ + "/open";
    mkdir(open.c_str(), 0755);
    chmod(open.c_str(), 0777);
    std::ofstream(open + "/helper") << "x";
    const std::string mine = dir_ + "/helper";
    std::ofstream(mine) << "x";
    chmod(mine.c_str(), 0755);
    const struct {
        std::string path;
        bool safe;
    } cases[] = {
        {"/usr/bin/env", true},     // root's, in root's folders
        {open + "/helper", false},  // a folder anyone can write
        {mine, geteuid() == 0},     // below /tmp, whose sticky bit keeps root's entries root's
        {"usr/bin/env", false},     // not absolute
        {"/usr/bin", false},        // not a file
        {"/nonexistent/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(installer::IsOnlyRootWritable(c.path), c.safe) << c.path;
    }
}

// The files that are read at all: regular files on ordinary file systems within the cap. Views
// of the kernel pass the regular-file test (reading /proc/kmsg takes the kernel's messages).
TEST_F(Installers, OnlyOrdinaryFilesWithinTheCapAreRead) {
    const off_t cap = static_cast<off_t>(build_config::kMaxInstallerBytes);
    const std::string big = dir_ + "/big";
    std::ofstream(big, std::ios::binary) << "x";
    ASSERT_EQ(symlink(path_.c_str(), (dir_ + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        off_t size;  // the file is cut to this size first, when not 0
        bool read;
    } cases[] = {
        {path_, 0, true},
        {big, cap, true},
        {big, cap + 1, false},
        {dir_ + "/link", 0, false},
        {dir_ + "/fifo", 0, false},
        {dir_, 0, false},
        {dir_ + "/missing", 0, false},
        {"/proc/kmsg", 0, false},
        {"/proc/self/status", 0, false},
        {"/proc/self/environ", 0, false},
        {"/sys/kernel/uevent_seqnum", 0, false},
        {"/sys/fs/cgroup/cgroup.controllers", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.size > 0) {
            ASSERT_EQ(truncate(c.path.c_str(), c.size), 0);
        }
        struct stat st {};
        if (c.path.rfind("/proc/", 0) == 0 || c.path.rfind("/sys/", 0) == 0) {
            if (lstat(c.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                continue;  // not on this machine
            }
        }
        EXPECT_EQ(installer::IsInstallerFile(c.path), c.read);
    }
}

namespace {

// What the demo installer told on standard error: "argv0", "cwd", "fds", "record", and "env"
// lines as NAME=value.
struct Report {
    std::map<std::string, std::string> fields;
    std::vector<std::string> env;
};

Report ParseReport(const std::string& text) {
    Report report;
    std::istringstream in(text);
    std::string line;
    const std::string prefix = "demo-installer: ";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) != 0) {
            continue;
        }
        line = line.substr(prefix.size());
        if (line.rfind("env ", 0) == 0) {
            report.env.push_back(line.substr(4));
        } else if (line.rfind("uid=", 0) == 0) {
            report.fields["record"] = line;
        } else {
            const std::size_t eq = line.find('=');
            report.fields[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return report;
}

}  // namespace

// The started installer runs as root and takes nothing from the user: not the downloaded path
// as argv[0], not the client's folder, environment or descriptors. An installer that writes
// beside $0 (here the demo installer) never writes through a link planted beside the file.
TEST_F(Installers, TheInstallerTakesNothingFromTheUser) {
    std::ofstream(dir_ + "/demo", std::ios::binary) << Read(BRISEL_DEMO_INSTALLER);
    Sign("3.0.1.0", "demo", "demo.signed");
    PlaceGenuine("demo.signed");
    const std::string target = dir_ + "/target";
    ASSERT_EQ(symlink(target.c_str(), (dir_ + "/demo-installer.log").c_str()), 0);

    // The client's state: its own folder, a variable of the user's, an inherited descriptor.
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    setenv("BRISEL_USER_SETTING", "from the user", 1);
    setenv("LD_PRELOAD", "", 1);
    const int inherited = open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(inherited, 3);
    const std::string said = dir_ + "/said";
    const int capture = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(capture, 0);
    fflush(stderr);
    const int stderrCopy = dup(2);
    dup2(capture, 2);
    const StartResult result = Start("3.0.1.0");
    dup2(stderrCopy, 2);
    close(stderrCopy);
    close(capture);
    close(inherited);
    unsetenv("BRISEL_USER_SETTING");
    unsetenv("LD_PRELOAD");
    ASSERT_EQ(chdir(before), 0);
    ASSERT_EQ(result, StartResult::Started);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Report report;
    while (report.fields.count("record") == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        report = ParseReport(Read(said));
    }
    ASSERT_EQ(report.fields.count("record"), 1u) << Read(said);
    EXPECT_NE(report.fields["record"].find("args=/S /VXUPGRADE"), std::string::npos);
    EXPECT_EQ(report.fields["argv0"], "KopaBriselUpgrade");
    EXPECT_EQ(report.fields["cwd"], "/");
    EXPECT_EQ(report.fields["fds"], "0,1,2");
    std::vector<std::string> names;
    for (const std::string& e : report.env) {
        names.push_back(e.substr(0, e.find('=')));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"HOME", "LANG", "LOGNAME", "PATH", "USER"}));
    EXPECT_NE(std::find(report.env.begin(), report.env.end(),
                        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"),
              report.env.end());
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "written through the planted link";
}

// A kernel that seals memfds against execution by default (vm.memfd_noexec 1) still gives an
// executable copy when one is asked for; one that allows none (2) starts nothing and says so
// once. The setting belongs to a PID namespace, so a new one is made for each run (root only).
TEST_F(Installers, HardenedKernelsStartOrSaySoOnce) {
    if (geteuid() != 0 || std::system("unshare -p -f true 2>/dev/null") != 0) {
        GTEST_SKIP() << "no PID namespace can be made here";
    }
    const struct {
        int noexec;
        int status;  // the helper's exit status
        bool ran;
        int lines;  // lines on standard error
    } cases[] = {
        {0, installer::kHelperStarted, true, 0},
        {1, installer::kHelperStarted, true, 0},
        {2, installer::kHelperFailed, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.noexec);
        std::remove(ran_.c_str());
        const std::string err = dir_ + "/stderr";
        // The shell is the namespace's first process: it outlives the installer, which would
        // end with it.
        const std::string command = "unshare -p -f sh -c 'echo " + std::to_string(c.noexec) +
                                    " > /proc/sys/vm/memfd_noexec && { " + BRISEL_UPGRADE_HELPER +
                                    " " + path_ + " 3.0.1.0; s=$?; sleep 1; exit $s; }' 2>" + err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(c.ran ? WhatRan() : std::string(), c.ran ? "genuine /S /VXUPGRADE" : "");
        if (!c.ran) {
            EXPECT_TRUE(NothingRan());
        }
        const std::string said = Read(err);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.lines) << said;
        if (c.lines > 0) {
            EXPECT_NE(said.find("vm.memfd_noexec"), std::string::npos) << said;
        }
    }
}
