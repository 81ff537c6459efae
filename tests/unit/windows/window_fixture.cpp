/*
 * Routes fake window messages to the forms under test and drives those forms as a user or a web
 * engine would. The fixture registers one window class whose procedure searches a static list of
 * tracked forms, since a plain function pointer carries no fixture instance. Tests add forms
 * through Track, then send input through the fake window system or call a view's engine callbacks
 * directly. ClientTest builds on this with two tracked forms, which have to be started before
 * their windows are used.
 */
#include "window_fixture.h"

WindowTest::WindowTest() {
    WNDCLASS windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = &WindowTest::Procedure;
    windowClass.className = kTestClass;
    windows.RegisterClass(windowClass);
}

WindowTest::~WindowTest() {
    // The list outlives the fixture and holds bare pointers, so entries left here would be
    // searched by the next test's messages.
    Forms().clear();
}

std::vector<CVXForm*>& WindowTest::Forms() {
    static std::vector<CVXForm*> forms;
    return forms;
}

void WindowTest::Track(CVXForm& form) {
    Forms().push_back(&form);
}

LRESULT WindowTest::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Handles are compared at each message, so a form may be tracked before its window exists.
    // Messages for an unmatched window get default handling.
    for (CVXForm* form : Forms()) {
        if (form->GetHwnd() == window) {
            return form->WindowProc(window, message, wParam, lParam);
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}

void WindowTest::Click(HWND window, POINT point) {
    windows.Mouse(window, WM_LBUTTONDOWN, point.x, point.y, MK_LBUTTON);
    windows.Mouse(window, WM_LBUTTONUP, point.x, point.y);
}

POINT WindowTest::Centre(const RECT& rect) {
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

RECT WindowTest::WindowRect(HWND window) {
    RECT rect;
    windows.GetWindowRect(window, rect);
    return rect;
}

bool WindowTest::BeforeNavigate(CBrowserView& view, const std::wstring& address) {
    bool bCancel = false;
    view.OnBeforeNavigate(address, bCancel);
    return bCancel;
}

void WindowTest::Commit(CBrowserView& view, const std::wstring& address) {
    view.OnNavigateComplete(platform::web::kMainFrame, address);
}

bool WindowTest::NewWindow(CBrowserView& view, const std::wstring& address) {
    bool bCancel = false;
    view.OnNewWindow({address, false}, bCancel);
    // The engine then reports the diverted navigation.
    if (view.IsDivertPending()) {
        BeforeNavigate(view, address);
    }
    return bCancel;
}

void WindowTest::LoadError(CBrowserView& view, const std::wstring& address) {
    bool bCancel = false;
    view.OnNavigateError(address, platform::web::NavigateStatus::kFailed, bCancel);
}

std::vector<MSG> WindowTest::PostedMessages() {
    std::vector<MSG> queued;
    for (;;) {
        // Draining finishes before anything is posted back; reposting inside this loop would keep
        // the queue from ever reaching WM_NULL.
        MSG message;
        windows.GetMessage(message, nullptr, 0, 0);
        if (message.message == WM_NULL) {
            break;  // the queue is empty
        }
        queued.push_back(message);
    }
    for (const MSG& m : queued) {
        windows.PostMessage(m.hwnd, m.message, m.wParam, m.lParam);
    }
    return queued;
}

std::vector<FakeWindowSystem::Call> WindowTest::CallsOn(const std::string& name,
                                                        HWND window) const {
    std::vector<FakeWindowSystem::Call> found;
    for (const FakeWindowSystem::Call& call : windows.calls) {
        if (call.name == name && call.window == window) {
            found.push_back(call);
        }
    }
    return found;
}

ClientTest::ClientTest() : back(host), login(host) {
    Track(back);
    Track(login);
    // Lets the host's ShowBackWindow act on the real form as well as record the request.
    host.back = &back;
}

void ClientTest::Start() {
    back.SetRect(RECT{0, 0, 1100, 750});
    back.Init();
    // The handle is read after Init, and the host has it before the login form starts.
    host.backWindow = back.GetHwnd();
    back.ShowOffscreen();
    login.SetRect(RECT{0, 0, 1100, 750});
    login.Init();
    host.loginWindow = login.GetHwnd();
    host.loginView = &login.View();
    login.ShowOffscreen();
    back.PaintLayered();
}
