// What the window tests stand on: the recording window system with a window procedure that
// dispatches to the forms under test, a fake web engine behind every browser view, and a host
// that records what the windows ask of the application.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "browser/browser_view.h"
#include "fake_window.h"
#include "forms/window_host.h"
#include "login/form_login.h"
#include "settings_folder.h"
#include "ui/form.h"
#include "windows/form_back.h"

inline constexpr wchar_t kTestClass[] = L"BriselTestForm";
inline constexpr wchar_t kLoginUrl[] = L"http://127.0.0.1:18602/login?runcount=3";

// The window system, with message box captions kept as well.
class TestWindows : public FakeWindowSystem {
public:
    int32_t MessageBox(HWND window, const std::wstring& text, const std::wstring& caption,
                       UINT type) override {
        messageBoxCaptions.push_back(caption);
        return FakeWindowSystem::MessageBox(window, text, caption, type);
    }
    std::vector<std::wstring> messageBoxCaptions;
};

struct EngineRecord {
    std::vector<std::wstring> loads;
    RECT bounds;
    bool bVisible = true;
    std::vector<MSG> offered;
    int refreshes = 0;
    int releases = 0;
};

class FakeEngine : public platform::web::IWebEngine {
public:
    explicit FakeEngine(EngineRecord& record) : m_record(record) {}
    bool Navigate(const std::wstring& address, const std::string&, const std::wstring&) override {
        m_record.loads.push_back(address);
        return true;
    }
    void Refresh() override { ++m_record.refreshes; }
    void ReleasePage() override { ++m_record.releases; }
    void FocusPage() override {}
    void SetSilent(bool) override {}
    void SetAcceptDrops(bool) override {}
    void SetScrollBarsHidden(bool) override {}
    bool TranslateAccelerator(const MSG& message) override {
        m_record.offered.push_back(message);
        return true;
    }
    void SetBounds(const RECT& bounds) override { m_record.bounds = bounds; }
    void SetVisible(bool bVisible) override { m_record.bVisible = bVisible; }

private:
    EngineRecord& m_record;
};

class TestHost : public IWindowHost {
public:
    std::wstring WindowClass() const override { return kTestClass; }
    std::wstring Title() const override { return L"Test title"; }
    bool CreateBrowser(CBrowserView& view, HWND /*parent*/, const RECT& bounds) override {
        if (engines.count(&view) != 0) {
            return false;
        }
        auto record = std::make_unique<EngineRecord>();
        record->bounds = bounds;
        EngineRecord* raw = record.get();
        engines[&view] = std::move(record);
        return view.Attach(std::make_unique<FakeEngine>(*raw), L"about:blank");
    }
    int32_t TopMost() const override { return topMost; }
    std::wstring LoginUrl() const override { return kLoginUrl; }
    std::wstring PayUrl() const override { return L"http://pay/?sid=5"; }
    void SetUserName(const std::wstring& value) override { userName = value; }
    void SetServerId(const std::wstring& value) override { serverId = value; }
    void OpenExternal(const std::wstring& address) override { opened.push_back(address); }
    void StartVersionCheck() override { ++versionChecks; }
    void SendActivityBeacon() override { ++beacons; }
    // Called on the cache-cleaning thread; the test ends each clearing by calling its done.
    // The thread's end is counted as well, so that a test can wait for it.
    void ClearCaches(std::function<void()> done) override {
        thread_local CountAtThreadEnd counter;
        counter.host = this;
        std::lock_guard<std::mutex> guard(cacheLock);
        cacheClears.push_back(std::move(done));
        cacheCleared.notify_all();
    }
    HWND BackWindow() override { return backWindow; }
    void ShowBackWindow(bool bKeepPosition) override {
        backShows.push_back(bKeepPosition);
        if (back) {
            back->ShowOnWorkArea(bKeepPosition);
        }
    }
    HWND LoginWindow() override { return loginWindow; }
    CBrowserView* LoginView() override { return loginView; }
    HWND SocialWindow() override { return socialWindow; }

    // The engine behind a view made by CreateBrowser.
    EngineRecord& Engine(CBrowserView& view) { return *engines.at(&view); }

    int32_t topMost = 0;
    std::wstring userName;
    std::wstring serverId;
    std::vector<std::wstring> opened;
    int versionChecks = 0;
    int beacons = 0;
    std::vector<bool> backShows;
    CFormBack* back = nullptr;
    HWND backWindow = nullptr;
    HWND loginWindow = nullptr;
    CBrowserView* loginView = nullptr;
    HWND socialWindow = nullptr;
    std::map<CBrowserView*, std::unique_ptr<EngineRecord>> engines;
    // The clearings asked for, by their done callbacks; guarded by cacheLock.
    std::mutex cacheLock;
    std::condition_variable cacheCleared;
    std::vector<std::function<void()>> cacheClears;
    size_t cleanersEnded = 0;

private:
    // Counts the end of the thread that asked to clear.
    struct CountAtThreadEnd {
        TestHost* host = nullptr;
        ~CountAtThreadEnd() {
            std::lock_guard<std::mutex> guard(host->cacheLock);
            ++host->cleanersEnded;
            host->cacheCleared.notify_all();
        }
    };
};

// Registers the test window class, whose procedure hands each message to the form that owns
// the window; gives every test its own settings folder.
class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // Forms that receive the messages of their windows.
    void Track(CVXForm& form);

    // A left click (press and release) at a client point.
    void Click(HWND window, POINT point);
    static POINT Centre(const RECT& rect);
    // The window's rectangle on the screen.
    RECT WindowRect(HWND window);
    // The engine reports a navigation of its view as a page would make it; true when cancelled.
    static bool BeforeNavigate(CBrowserView& view, const std::wstring& address);
    static void Commit(CBrowserView& view, const std::wstring& address);
    static bool NewWindow(CBrowserView& view, const std::wstring& address);
    static void LoadError(CBrowserView& view, const std::wstring& address);
    // The posted messages not yet delivered, in order; they stay queued.
    std::vector<MSG> PostedMessages();
    // The logged calls of one name made on one window.
    std::vector<FakeWindowSystem::Call> CallsOn(const std::string& name, HWND window) const;

    test_files::SettingsFolder settings;
    TestWindows windows;
    TestHost host;

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static std::vector<CVXForm*>& Forms();
};

// The background and login windows as start-up makes them in the normal run: created,
// placed off-screen, the login page loading.
class ClientTest : public WindowTest {
protected:
    ClientTest();
    void Start();
    EngineRecord& LoginEngine() { return host.Engine(login.View()); }
    HWND Back() { return back.GetHwnd(); }
    HWND Login() { return login.GetHwnd(); }
    // The page's first commit.
    void CommitLoginPage() { Commit(login.View(), kLoginUrl); }

    CFormBack back;
    CFormLogin login;
};
