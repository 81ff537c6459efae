// Starting a program elevated, against a stand-in pkexec found first on PATH.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include "platform/shell.h"
#include "util/text.h"

namespace {
class Elevation : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/brisel-elevate-XXXXXX";
        dir_ = mkdtemp(tmpl);
        path_ = getenv("PATH");
        setenv("PATH", (dir_ + ":" + path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", path_.c_str(), 1);
        // Whatever the test found, no stand-in program outlives it.
        if (const pid_t running = RunningPid(0); running > 0) {
            kill(running, SIGKILL);
        }
        std::system(("rm -rf " + dir_).c_str());
    }
    // A pkexec that records its arguments and then runs body.
    void FakePkexec(const std::string& body) const {
        const std::string path = dir_ + "/pkexec";
        std::ofstream(path) << "#!/bin/sh\necho \"$@\" >> " << dir_ << "/asked\n" << body << "\n";
        chmod(path.c_str(), 0755);
    }
    // Seconds StartProgramElevated took; its result in started.
    double Start(const std::wstring& program, bool& started) const {
        const auto begin = std::chrono::steady_clock::now();
        started = platform::shell::StartProgramElevated(program, {L"/S", L"/VXUPGRADE"});
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    // The pid a stand-in installer wrote into "running" once it runs, waiting up to seconds for
    // it (it runs only after pkexec's stand-in has replaced itself, whenever a loaded machine
    // gets to that); 0 when it never came.
    pid_t RunningPid(int seconds = 10) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            pid_t pid = 0;
            std::ifstream in(dir_ + "/running");
            std::string line;
            // The shell writes the number and its newline at once; a line without it is not done.
            if (std::getline(in, line) && !in.eof() && (pid = std::atoi(line.c_str())) > 0) {
                return pid;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::string dir_;
    std::string path_;
};
}  // namespace

TEST_F(Elevation, AllowedReturnsOnceTheProgramRunsWithoutWaitingForIt) {
    // Like pkexec, the stand-in replaces itself by the program once allowed.
    FakePkexec("sleep 1\nexec \"$@\"");
    const std::string program = dir_ + "/long-installer";
    std::ofstream(program) << "#!/bin/sh\necho $$ > " << dir_
                           << "/running\nexec sleep 30 >/dev/null 2>&1\n";
    chmod(program.c_str(), 0755);
    bool started = false;
    const double seconds = Start(Utf8ToWide(program), started);
    EXPECT_TRUE(started);
    EXPECT_GE(seconds, 0.9);  // the answer was awaited
    EXPECT_LT(seconds, 10);   // the program was not: it still runs
    const pid_t running = RunningPid();
    ASSERT_GT(running, 0);
    EXPECT_EQ(kill(running, 0), 0);
    std::ifstream asked(dir_ + "/asked");
    std::string line;
    std::getline(asked, line);
    EXPECT_EQ(line, program + " /S /VXUPGRADE");

    // A program that has already ended when the answer is seen was started too.
    FakePkexec("exec \"$@\"");
    EXPECT_TRUE(platform::shell::StartProgramElevated(L"/bin/true", {}));
}

TEST_F(Elevation, DeclinedNotAuthorisedOrMissingIsFailure) {
    // The user takes a while before dismissing the question.
    FakePkexec("sleep 2\nexit 126");
    bool started = true;
    EXPECT_GE(Start(L"/bin/true", started), 1.9);
    EXPECT_FALSE(started);
    FakePkexec("exit 127");
    EXPECT_FALSE(platform::shell::StartProgramElevated(L"/bin/true", {}));
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(platform::shell::StartProgramElevated(L"/bin/true", {}));
}
