// Starting a verified installer: the bytes that run are the bytes that were verified, however
// the file at the path is replaced or rewritten while it is read, directly and through the
// elevation helper under a stand-in pkexec.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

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
    // Larger than a private copy may be (a sparse file): refused before anything is copied.
    std::ofstream(path_, std::ios::binary) << "x";
    ASSERT_EQ(truncate(path_.c_str(), (off_t{1} << 30) + 1), 0);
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
