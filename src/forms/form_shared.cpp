#include "forms/form_shared.h"

DWORD ChangeWindowStyle(HWND window, int32_t index, DWORD clear, DWORD set) {
    const DWORD style = (static_cast<DWORD>(::GetWindowLong(window, index)) & ~clear) | set;
    ::SetWindowLong(window, index, static_cast<LONG>(style));
    return style;
}

HWND ZOrderBand(int32_t topMost) {
    return topMost == 1 ? HWND_TOPMOST : HWND_TOP;
}

void ShowWindowOffscreen(HWND window, int32_t topMost) {
    ChangeWindowStyle(window, GWL_EXSTYLE, WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    ::SetWindowPos(window, ZOrderBand(topMost), -2000, -2000, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);
}

bool IsKeyboardMessage(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

bool IsMouseMessage(UINT message) {
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

bool IsKeyForPage(const MSG& message) {
    if (!IsKeyboardMessage(message.message)) {
        return false;
    }
    if (message.message == WM_KEYUP) {
        return true;
    }
    const WPARAM key = message.wParam;
    const bool bEditKey = key == 'C' || key == 'V' || key == 'X' || key == 'Z';
    if (bEditKey && ::GetAsyncKeyState(VK_CONTROL) < 0) {
        return true;
    }
    return key == static_cast<WPARAM>(VK_TAB) || key == static_cast<WPARAM>(VK_RETURN) ||
           key == static_cast<WPARAM>(VK_DELETE);
}
