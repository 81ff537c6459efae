// The window system of the runs that show nothing: message-only windows that still get their
// messages through the loop, and message boxes that answer with their default button at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/window.h"
#include "platform/window_backend.h"

namespace {

std::vector<UINT> g_seen;

// Keeps just creation and the messages from WM_USER up, so that the tests can compare the whole
// list without depending on what else the system sends.
LRESULT Record(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CREATE || m >= WM_USER) {
        g_seen.push_back(m);
    }
    return DefWindowProc(w, m, wp, lp);
}

class SilentWindows : public testing::Test {
protected:
    // Once for the process, whichever suite starts first.
    static void SetUpTestSuite() {
        // Both suites run this set-up, but a second registration of the same class would fail. The
        // static runs the registration once and keeps its result for the later suite.
        static bool registered = [] {
            platform::window::InstallMessageWindowSystem();
            platform::window::InstallMessageWindowSystem();  // a second call changes nothing
            WNDCLASS c;
            c.lpfnWndProc = &Record;
            c.className = L"BriselSilent";
            return RegisterClass(c);
        }();
        ASSERT_TRUE(registered);
    }
};

// The set-up has already registered this class name, so the first attempt here is the duplicate.
// The other two each lack one required field.
TEST_F(SilentWindows, AClassIsRegisteredOnceAndNeedsANameAndAProcedure) {
    WNDCLASS again;
    again.lpfnWndProc = &Record;
    again.className = L"BriselSilent";
    EXPECT_FALSE(RegisterClass(again));
    WNDCLASS nameless;
    nameless.lpfnWndProc = &Record;
    EXPECT_FALSE(RegisterClass(nameless));
    WNDCLASS withoutProcedure;
    withoutProcedure.className = L"BriselSilentNoProcedure";
    EXPECT_FALSE(RegisterClass(withoutProcedure));
    EXPECT_FALSE(platform::window::InstallDesktopWindowSystem())
        << "the system already installed shows nothing";
}

struct BoxCase {
    const char* name;
    UINT type;
    int32_t answer;
};

class SilentMessageBox : public SilentWindows, public testing::WithParamInterface<BoxCase> {};

TEST_P(SilentMessageBox, AnswersWithTheDefaultButton) {
    const BoxCase& c = GetParam();
    EXPECT_EQ(MessageBox(nullptr, L"正文", L"标题", c.type), c.answer);
    // From another thread as well, without waiting for anyone.
    int32_t answer = 0;
    // A box that waited for an answer would hang the join. The join also makes the thread's write
    // to answer visible here, and the initial 0 is not among the expected answers.
    std::thread([&] { answer = MessageBox(nullptr, L"正文", L"标题", c.type); }).join();
    EXPECT_EQ(answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(
    Types, SilentMessageBox,
    testing::Values(BoxCase{"ok", MB_OK | MB_ICONINFORMATION, IDOK},
                    BoxCase{"ok_cancel", MB_OKCANCEL, IDOK},
                    BoxCase{"ok_cancel_second", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                    BoxCase{"yes_no", MB_YESNO | MB_ICONQUESTION, IDYES},
                    BoxCase{"yes_no_second", MB_YESNO | MB_DEFBUTTON2, IDNO},
                    // A default button past the last one falls back to the first.
                    BoxCase{"yes_no_third", MB_YESNO | 0x200, IDYES},
                    BoxCase{"ok_second", MB_OK | MB_DEFBUTTON2, IDOK}),
    [](const testing::TestParamInfo<BoxCase>& row) { return std::string(row.param.name); });

TEST_F(SilentWindows, AMessageOnlyWindowIsNeverShownButGetsItsMessages) {
    g_seen.clear();
    // WS_VISIBLE is asked for on purpose: the window must stay invisible all the same.
    HWND w = CreateWindowEx(0, L"BriselSilent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                            nullptr);
    ASSERT_TRUE(w);
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_CREATE}));
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(GetParent(w), nullptr);
    EXPECT_EQ(CreateWindowEx(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr),
              nullptr);

    // Both messages are queued before the loop starts, in this order, so the window gets the first
    // one before it is closed.
    std::thread([w] {
        PostMessage(w, WM_USER + 9, 0, 0);
        PostMessage(w, WM_CLOSE, 0, 0);
    }).join();
    MSG msg;
    // IsWindow has to be asked first: closing the window posts no WM_QUIT, so another GetMessage
    // on the empty queue would wait for ever.
    while (IsWindow(w) && GetMessage(msg, nullptr, 0, 0) > 0) {
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_CREATE, WM_USER + 9}));
    EXPECT_FALSE(IsWindow(w)) << "WM_CLOSE through DefWindowProc destroys";
}

}  // namespace
