// The tray icon and popup menus on a real desktop (Wine under Xvfb): the icon's records as the
// shell takes them, the program's icon resource (the test program carries icon 151, built with
// it), and menus driven through the keyboard while they are open.
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win32/tray_win32.h"

namespace {

using platform::win32::ToPort;

class DesktopWindow : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = ::DefWindowProcW;
        type.hInstance = ::GetModuleHandleW(nullptr);
        type.lpszClassName = L"BriselTrayMenuTest";
        ::RegisterClassExW(&type);
        m_window = ::CreateWindowExW(0, type.lpszClassName, L"owner", WS_POPUP | WS_VISIBLE, 10, 10,
                                     100, 80, nullptr, nullptr, type.hInstance, nullptr);
        ASSERT_TRUE(m_window) << "no desktop: run under Xvfb";
    }
    void TearDown() override { ::DestroyWindow(m_window); }

    ::HWND m_window = nullptr;
};

port::NOTIFYICONDATAW Record(::HWND window, port::UINT id, port::HICON icon) {
    port::NOTIFYICONDATAW data;
    data.hWnd = ToPort(window);
    data.uID = id;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_USER + 204;
    data.hIcon = icon;
    data.szTip = L"Umbrath";
    return data;
}

using TrayOnWindows = DesktopWindow;

TEST_F(TrayOnWindows, AddModifyAndDeleteAsTheShellAnswers) {
    port::ITraySystem& tray = platform::tray::DesktopTraySystem();
    port::NOTIFYICONDATAW data = Record(m_window, 156, 151);
    ASSERT_TRUE(tray.NotifyIcon(NIM_ADD, data));
    EXPECT_FALSE(tray.NotifyIcon(NIM_ADD, data)) << "the window already has icon 156";
    // A second icon of the same window, and a tip longer than the record holds.
    port::NOTIFYICONDATAW other = Record(m_window, 157, 0);
    other.szTip = std::wstring(300, L'\u6e38');
    EXPECT_TRUE(tray.NotifyIcon(NIM_ADD, other));
    data.uFlags = NIF_TIP;
    data.szTip = L"\u6e38\u620f";
    EXPECT_TRUE(tray.NotifyIcon(NIM_MODIFY, data));
    data.uFlags = 0;
    EXPECT_TRUE(tray.NotifyIcon(NIM_DELETE, data));
    EXPECT_FALSE(tray.NotifyIcon(NIM_DELETE, data)) << "already gone";
    EXPECT_FALSE(tray.NotifyIcon(NIM_MODIFY, data));
    EXPECT_TRUE(tray.NotifyIcon(NIM_DELETE, other));
    EXPECT_FALSE(tray.NotifyIcon(7, data)) << "not a message of the tray";
    // Windows draws no menus for icons: the program shows its own on the right click.
    EXPECT_FALSE(tray.SetIconMenu(ToPort(m_window), 156, {{32781, L"\u6253\u5f00"}}));
}

TEST_F(TrayOnWindows, TheIconComesFromTheProgramsResourcesAtTheSmallSize) {
    ::HICON icon = platform::tray::LoadTrayIcon(151);
    ASSERT_TRUE(icon) << "the test program's icon 151";
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, ::GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(bitmap.bmHeight, ::GetSystemMetrics(SM_CYSMICON));
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
    for (port::HICON missing : {port::HICON{0}, port::HICON{9999}, port::HICON{0x10000}}) {
        EXPECT_FALSE(platform::tray::LoadTrayIcon(missing)) << missing;
    }
}

// Clicks on the icon reach its window as the callback message with the icon's number and the
// mouse message. The player is the system's own input (SendInput) on Wine's stand-alone tray
// window, where the first icon sits at the left; Windows' own task bar
// has its icons elsewhere, so there the case is left to the manual test.
std::vector<std::pair<WPARAM, LPARAM>> g_callbacks;

LRESULT CALLBACK RecordCallbacks(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 204 && lParam != WM_MOUSEMOVE) {
        g_callbacks.emplace_back(wParam, lParam);
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void Pump(DWORD milliseconds) {
    const DWORD end = ::GetTickCount() + milliseconds;
    while (static_cast<int32_t>(end - ::GetTickCount()) > 0) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::DispatchMessageW(&message);
        }
        ::Sleep(10);
    }
}

void Click(DWORD down, DWORD up) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = down;
    input[1].mi.dwFlags = up;
    ::SendInput(2, input, sizeof(INPUT));
}

TEST(TrayClicks, ReachTheIconsWindowAsItsCallbackMessage) {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = RecordCallbacks;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = L"BriselTrayClickTest";
    ::RegisterClassExW(&type);
    ::HWND window = ::CreateWindowExW(0, type.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, type.hInstance, nullptr);
    ASSERT_TRUE(window);
    port::ITraySystem& tray = platform::tray::DesktopTraySystem();
    const port::NOTIFYICONDATAW data = Record(window, 156, 151);
    ASSERT_TRUE(tray.NotifyIcon(NIM_ADD, data));
    Pump(500);
    ::HWND area = ::FindWindowW(L"__winex11_standalone_tray", nullptr);
    ::RECT client{};
    if (!area || !::GetClientRect(area, &client)) {
        tray.NotifyIcon(NIM_DELETE, data);
        ::DestroyWindow(window);
        GTEST_SKIP() << "no stand-alone tray window to click on";
    }
    ::POINT icon{8, client.bottom / 2};
    ::ClientToScreen(area, &icon);
    ::SetCursorPos(icon.x, icon.y);
    Pump(300);
    g_callbacks.clear();
    Click(MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
    Pump(400);
    Click(MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
    Pump(400);
    const std::vector<std::pair<WPARAM, LPARAM>> expected = {
        {156, WM_LBUTTONDOWN}, {156, WM_LBUTTONUP}, {156, WM_RBUTTONDOWN}, {156, WM_RBUTTONUP}};
    EXPECT_EQ(g_callbacks, expected);
    EXPECT_TRUE(tray.NotifyIcon(NIM_DELETE, data));
    ::DestroyWindow(window);
}

TEST_F(TrayOnWindows, IconsComeBackWhenTheShellStartsAgain) {
    port::ITraySystem& tray = platform::tray::DesktopTraySystem();
    port::NOTIFYICONDATAW data = Record(m_window, 158, 151);
    ASSERT_TRUE(tray.NotifyIcon(NIM_ADD, data));
    ::NOTIFYICONDATAW raw{};
    raw.cbSize = sizeof raw;
    raw.hWnd = m_window;
    raw.uID = 158;
    // The shell loses its icons, as when Explorer ends.
    ASSERT_TRUE(::Shell_NotifyIconW(NIM_DELETE, &raw));

    // Its new start is broadcast to the top-level windows: the icon is there again.
    const UINT created = ::RegisterWindowMessageW(L"TaskbarCreated");
    ASSERT_NE(created, 0u);
    ASSERT_TRUE(::PostMessageW(HWND_BROADCAST, created, 0, 0));
    Pump(300);
    EXPECT_TRUE(::Shell_NotifyIconW(NIM_MODIFY, &raw)) << "the icon was not added again";

    // An icon the program removed stays away.
    EXPECT_TRUE(tray.NotifyIcon(NIM_DELETE, data));
    ASSERT_TRUE(::PostMessageW(HWND_BROADCAST, created, 0, 0));
    Pump(300);
    EXPECT_FALSE(::Shell_NotifyIconW(NIM_MODIFY, &raw));
}

// The player at the keyboard: once the menu is open, a timer of the menu's own loop hands it
// the keys; a menu still open long after ends through EndMenu, so a fault fails the case
// instead of hanging the test.
std::vector<WPARAM> g_keys;
int g_ticks = 0;

void CALLBACK PressKeys(::HWND, UINT, UINT_PTR, DWORD) {
    ++g_ticks;
    ::HWND menu = ::FindWindowW(L"#32768", nullptr);
    if (menu && ::IsWindowVisible(menu) && !g_keys.empty()) {
        for (WPARAM key : g_keys) {
            ::PostMessageW(menu, WM_KEYDOWN, key, 1);
        }
        g_keys.clear();
    } else if (g_ticks > 40) {
        ::EndMenu();
    }
}

class Player {
public:
    explicit Player(std::vector<WPARAM> keys) {
        g_keys = std::move(keys);
        g_ticks = 0;
        m_timer = ::SetTimer(nullptr, 0, 50, PressKeys);
    }
    ~Player() { ::KillTimer(nullptr, m_timer); }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

private:
    UINT_PTR m_timer;
};

port::MenuObject TrayMenu() {
    port::MenuObject menu;
    menu.items.push_back({32781, L"\u6253\u5f00", nullptr});
    menu.items.push_back({32782, L"\u9000\u51fa", nullptr});
    return menu;
}

using MenusOnWindows = DesktopWindow;

TEST_F(MenusOnWindows, TheChosenCommandComesBackAndADismissalIsZero) {
    port::IMenuSystem& menus = platform::menu::DesktopMenuSystem();
    const port::MenuObject menu = TrayMenu();
    struct Case {
        const char* name;
        std::vector<WPARAM> keys;
        port::UINT command;
    };
    const Case cases[] = {
        {"first", {VK_DOWN, VK_RETURN}, 32781},
        {"second", {VK_DOWN, VK_DOWN, VK_RETURN}, 32782},
        {"escape", {VK_ESCAPE}, 0},
        {"escape_after_moving", {VK_DOWN, VK_ESCAPE}, 0},
    };
    for (const Case& c : cases) {
        Player player(c.keys);
        EXPECT_EQ(
            menus.TrackPopup(menu, TPM_RIGHTBUTTON | TPM_RETURNCMD, {30, 30}, ToPort(m_window)),
            c.command)
            << c.name;
    }
}

TEST_F(MenusOnWindows, ASubmenuOpensAndItsCommandComesBack) {
    port::MenuObject menu = TrayMenu();
    auto* sub = new port::MenuObject;
    sub->items.push_back({32774, L"\u5237\u65b0", nullptr});
    sub->items.push_back({32778, L"\u6e05\u7406\u7f13\u5b58", nullptr});
    menu.items.push_back({0, L"\u8bbe\u7f6e", sub});
    Player player({VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN});
    EXPECT_EQ(platform::menu::DesktopMenuSystem().TrackPopup(menu, 0, {40, 40}, ToPort(m_window)),
              32778u);
    delete sub;
}

TEST_F(MenusOnWindows, NothingIsShownWithoutItemsOrWithoutAnOwner) {
    port::IMenuSystem& menus = platform::menu::DesktopMenuSystem();
    EXPECT_EQ(menus.TrackPopup(port::MenuObject{}, 0, {0, 0}, ToPort(m_window)), 0u);
    EXPECT_EQ(menus.TrackPopup(TrayMenu(), 0, {0, 0}, nullptr), 0u);
}

}  // namespace
