// The tray icon docked into an X system tray (Debian's trayer) where no watcher runs, clicked
// with xdotool like a player would.
#include <gtest/gtest.h>

#include <sstream>

#include "forms/app_messages.h"
#include "platform/tray.h"
#include "recorder.h"
#include "session.h"
#include "watcher.h"

namespace guitest {
namespace {

// Pixels on the X screen, as xdotool prints them. The zero defaults matter: a window whose width
// was not printed keeps width 0, and AddDocked does not take it for a docked icon.
struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The program's own mapped X windows (the docked icon is the only one in these tests).
std::vector<Geometry> IconWindows() {
    std::string output;
    // The search keeps to visible windows, and "%@" hands each match to getwindowgeometry. xdotool
    // also exits with an error when nothing matches, so a nonzero code is read as "no icon
    // window".
    if (RunCapture({"xdotool", "search", "--onlyvisible", "--classname", "brisel-tray-test",
                    "getwindowgeometry", "--shell", "%@"},
                   output) != 0) {
        return {};
    }
    std::vector<Geometry> found;
    std::istringstream lines(output);
    std::string line;
    // The output is a run of KEY=value lines in which WINDOW opens a new entry and the lines after
    // it fill that entry. WINDOW=9, X=4, Y=4, WIDTH=24, HEIGHT=24 gives one Geometry {4, 4, 24,
    // 24}.
    while (std::getline(lines, line)) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == "WINDOW") {
            found.emplace_back();
        } else if (found.empty()) {
            // A value that comes before the first WINDOW line has no entry to go to, and back() on
            // an empty vector is undefined.
            continue;
        } else if (key == "X") {
            found.back().x = value;
        } else if (key == "Y") {
            found.back().y = value;
        } else if (key == "WIDTH") {
            found.back().width = value;
        } else if (key == "HEIGHT") {
            found.back().height = value;
        }
    }
    return found;
}

// Adding and deleting both start from this data because the shell interface knows an icon by its
// window and uID together. Click checks the same 156 as the wParam of the posts.
NOTIFYICONDATAW GameIcon(HWND window) {
    NOTIFYICONDATAW data;
    data.cbSize = NOTIFYICONDATAW_SIZE;
    data.hWnd = window;
    data.uID = 156;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_GAME_TRAYNOTIFY;
    data.hIcon = LoadIcon(nullptr, 151);
    data.szTip = L"Umbrath";
    return data;
}

class XEmbedIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The earlier tray system is kept so that TearDown can put it back for other tests in the
        // program.
        m_previous = SetTraySystem(&platform::tray::DesktopTraySystem());
        // A 200 x 32 tray in the top-left corner, icons from its left end.
        m_tray = Process({"trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel",
                          "--width", "200", "--heighttype", "pixel", "--height", "32",
                          "--SetDockType", "false", "--expand", "false", "--transparent", "false"});
        ASSERT_TRUE(m_tray.Running()) << "trayer (Debian package trayer) is needed";
        // The tray is there once an icon can be added.
        NOTIFYICONDATAW probe = GameIcon(m_window);
        // An id other than GameIcon's 156, so the probe does not use up the icon that the test
        // itself adds.
        probe.uID = 999;
        // A running process may not have taken over the tray yet, so the add is tried again for up
        // to ten seconds.
        ASSERT_TRUE(
            WaitUntil([&] { return Shell_NotifyIcon(NIM_ADD, &probe); }, std::chrono::seconds(10)));
        ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &probe));
    }
    void TearDown() override {
        // The result is ignored, since a test may have removed the icon already. The icon goes
        // before the tray stops, and the previous tray system comes back last.
        NOTIFYICONDATAW removal = GameIcon(m_window);
        Shell_NotifyIcon(NIM_DELETE, &removal);
        m_tray.Stop();
        Pump(std::chrono::milliseconds(100));
        SetTraySystem(m_previous);
    }

    // Adds the icon once the tray has started, and waits until it is docked in the tray.
    bool AddDocked(Geometry& icon) {
        const NOTIFYICONDATAW data = GameIcon(m_window);
        if (!Shell_NotifyIcon(NIM_ADD, &data)) {
            return false;
        }
        return WaitUntil(
            [&] {
                for (const Geometry& g : IconWindows()) {
                    // The whole window must lie within the 200 x 32 tray at the screen's corner.
                    // With width 24, x = 4 ends at 28 and passes, while x = 190 ends at 214 and
                    // does not.
                    if (g.width > 0 && g.x >= 0 && g.y >= 0 && g.x + g.width <= 200 &&
                        g.y + g.height <= 32) {
                        icon = g;
                        return true;
                    }
                }
                Pump(std::chrono::milliseconds(50));
                return false;
            },
            std::chrono::seconds(10));
    }

    std::vector<LPARAM> Click(const Geometry& icon, const std::vector<std::string>& clicks,
                              size_t expected) {
        // The pointer goes to the icon's middle: x = 4 with width 24 gives 16. The click arguments
        // follow in the same xdotool command.
        std::vector<std::string> argv = {"xdotool", "mousemove",
                                         std::to_string(icon.x + icon.width / 2),
                                         std::to_string(icon.y + icon.height / 2)};
        argv.insert(argv.end(), clicks.begin(), clicks.end());
        EXPECT_EQ(guitest::Run(argv), 0);
        // A timeout is not checked here: too few posts show up as a wrong result in the caller's
        // comparison, and the pause below lets surplus ones show up there too.
        WaitUntil([&] { return m_posts.Count() >= expected; }, std::chrono::seconds(3));
        // Nothing more arrives later.
        Pump(std::chrono::milliseconds(200));
        std::vector<LPARAM> seen;
        for (const PostRecorder::Posted& p : m_posts.Take()) {
            EXPECT_EQ(p.window, m_window);
            EXPECT_EQ(p.message, WM_GAME_TRAYNOTIFY);
            EXPECT_EQ(p.wParam, 156u);
            seen.push_back(p.lParam);
        }
        return seen;
    }

    PostRecorder m_posts;
    Process m_tray;
    HWND m_window = FakeWindow(7);
    ITraySystem* m_previous = nullptr;
};

TEST_F(XEmbedIconTest, DocksAndClicksReachTheWindow) {
    Geometry icon;
    ASSERT_TRUE(AddDocked(icon));

    EXPECT_EQ(Click(icon, {"click", "1"}, 1), std::vector<LPARAM>{WM_LBUTTONUP});
    EXPECT_EQ(Click(icon, {"click", "3"}, 1), std::vector<LPARAM>{WM_RBUTTONUP});
    // Two clicks 80 ms apart make a double click. As on Windows, the second press arrives as
    // WM_LBUTTONDBLCLK between the two releases, hence three posts.
    EXPECT_EQ(Click(icon, {"click", "--repeat", "2", "--delay", "80", "1"}, 3),
              (std::vector<LPARAM>{WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST_F(XEmbedIconTest, RemovingTheIconUndocksIt) {
    Geometry icon;
    ASSERT_TRUE(AddDocked(icon));
    NOTIFYICONDATAW removal = GameIcon(m_window);
    // With no flags set, the deletion has to find the icon by its window and id alone.
    removal.uFlags = 0;
    ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &removal));
    EXPECT_TRUE(WaitUntil([] { return IconWindows().empty(); }));
    // Clicks where the icon used to be. An expected count of 0 ends the wait at once, so the pause
    // inside Click is what would catch a late post.
    EXPECT_EQ(Click(icon, {"click", "1"}, 0), std::vector<LPARAM>{});
}

TEST_F(XEmbedIconTest, AWatcherThatNothingShowsLeavesTheIconToTheSystemTray) {
    TestWatcher watcher(/*hostRegistered=*/false);
    ASSERT_TRUE(watcher.Serving());
    Geometry icon;
    ASSERT_TRUE(AddDocked(icon));
    // The icon is docked by now, so an empty list shows that it went to the X tray without also
    // registering with the watcher.
    EXPECT_TRUE(watcher.Registered().empty());
    EXPECT_EQ(Click(icon, {"click", "1"}, 1), std::vector<LPARAM>{WM_LBUTTONUP});
}

}  // namespace
}  // namespace guitest
