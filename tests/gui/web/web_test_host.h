// What the web engine tests stand in for: a top-level window with its GtkFixed, the hooks of
// the window backend, a recording listener and a way to run the loop until something happened.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/web.h"
#include "platform/window.h"

// A top-level window known to the hooks under its own handle.
class TestTopWindow {
public:
    TestTopWindow(int width, int height);
    ~TestTopWindow();
    TestTopWindow(const TestTopWindow&) = delete;
    TestTopWindow& operator=(const TestTopWindow&) = delete;

    HWND Handle() const { return m_hWnd; }
    GtkWidget* Window() const { return m_pWindow; }
    GtkWidget* Fixed() const { return m_pFixed; }

private:
    HWND m_hWnd;
    GtkWidget* m_pWindow;
    GtkWidget* m_pFixed;
};

// The loop's filter as the tests set it; an empty one handles nothing.
using TestFilter = std::function<bool(MSG&)>;
void SetTestFilter(TestFilter filter);
// Installs the hooks (with or without a filter hook).
void InstallTestHooks(bool bWithFilter);

// Runs the main loop until done() or the time is up; returns done().
bool RunUntil(const std::function<bool()>& done, int timeoutMs);
void RunFor(int ms);

struct EngineEvent {
    enum Kind { kBefore, kNewWindow, kError, kCommit, kDocument, kTitle, kGone } kind;
    platform::web::FrameId frame = 0;
    std::wstring address;
    platform::web::NavigateStatus status = platform::web::NavigateStatus::kFailed;
    bool bUserGesture = false;  // kNewWindow
};

class RecordingListener : public platform::web::IWebEngineEvents {
public:
    void OnBeforeNavigate(const std::wstring& address, bool& bCancel) override;
    void OnNewWindow(const platform::web::NewWindowRequest& request, bool& bCancel) override;
    void OnNavigateError(const std::wstring& address, platform::web::NavigateStatus status,
                         bool& bCancel) override;
    void OnNavigateComplete(platform::web::FrameId frame, const std::wstring& address) override;
    void OnDocumentComplete(platform::web::FrameId frame, const std::wstring& address) override;
    void OnTitleChange(const std::wstring& title) override;
    void OnPageGone() override;

    std::vector<EngineEvent> Events(EngineEvent::Kind kind) const;
    bool Has(EngineEvent::Kind kind, const std::wstring& address) const;
    size_t Count(EngineEvent::Kind kind) const { return Events(kind).size(); }
    std::wstring LastTitle() const;
    void Clear() { m_events.clear(); }

    // Decisions: cancel when the predicate holds (none: never).
    std::function<bool(const std::wstring&)> m_cancelBefore;
    std::function<bool(const std::wstring&)> m_cancelNewWindow;
    bool m_bCancelErrors = true;

    std::vector<EngineEvent> m_events;
};

// Waits for a document complete of address (or any address when empty) after the events
// already recorded.
bool WaitDocument(RecordingListener& listener, const std::wstring& address, int timeoutMs);

std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);
