// Without a display: windows that only receive messages, the loop, and message boxes that
// answer with their default button (the silent run modes run this way).
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

// One list serves every window of the class, so a test clears it before counting messages.
std::vector<UINT>& Seen() {
    static std::vector<UINT> seen;
    return seen;
}

LRESULT Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Seen().push_back(message);
    // Destroying the window sends WM_DESTROY back into this procedure, which posts the quit
    // message. One posted WM_USER + 1 thus ends the loop with exit code 3.
    if (message == WM_USER + 1) {
        DestroyWindow(window);
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(3);
    }
    return DefWindowProc(window, message, wParam, lParam);
}

class Headless : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This must come before the install call, which has to find no display and leave the
        // message-only system in place.
        unsetenv("DISPLAY");
        ASSERT_FALSE(platform::window::InstallDesktopWindowSystem());
        WNDCLASS c;
        c.style = CS_DBLCLKS;
        c.lpfnWndProc = Record;
        c.className = L"Headless";
        ASSERT_TRUE(RegisterClass(c));
    }
};

TEST_F(Headless, BareWindowReceivesPostedMessagesUntilItEndsTheLoop) {
    Seen().clear();
    const HWND w = CreateWindowEx(WS_EX_TOOLWINDOW, L"Headless", L"t", WS_POPUP, -2000, -2000, 1100,
                                  750, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Seen(), std::vector<UINT>{WM_CREATE});
    // SWP_NOSIZE makes the zero size ignored: 1100 x 750 stays, so the right edge is 10 + 1100 =
    // 1110 and the bottom 20 + 750 = 770.
    SetWindowPos(w, HWND_TOP, 10, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(w));
    RECT rect;
    GetWindowRect(w, rect);
    EXPECT_EQ(rect, (RECT{10, 20, 1110, 770}));
    // The silent modes end from a worker thread's post.
    std::thread([w] { PostMessage(w, WM_USER + 1, 0, 0); }).join();
    MSG msg;
    int32_t got;
    // A negative result also leaves the loop, so the check for 0 below tells a real quit from an
    // error.
    while ((got = GetMessage(msg, nullptr, 0, 0)) > 0) {
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
    EXPECT_EQ(got, 0);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
}

TEST_F(Headless, MessageBoxesAnswerWithTheirDefaultButton) {
    struct Case {
        UINT type;
        int32_t expected;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBox(nullptr, L"text", L"caption", c.type), c.expected) << c.type;
        // 0 is none of the expected answers, so a box that returned nothing useful shows. The join
        // makes the value ready to read.
        int32_t fromWorker = 0;
        std::thread([&] { fromWorker = MessageBox(nullptr, L"text", L"caption", c.type); }).join();
        EXPECT_EQ(fromWorker, c.expected) << c.type;
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
