/*
 * Gives the web engine tests real GTK windows, a main loop and a record of what the engine
 * reports. A TestTopWindow enters itself in a map under its handle, and the installed hooks search
 * that map to turn a handle into its GtkFixed or a widget back into a handle. Tests turn the
 * default GLib context through RunUntil, while a RecordingListener appends each callback to
 * m_events and answers the cancel questions. The map, the filter and the handle counter are shared
 * by the process and have no lock.
 */
#include "web_test_host.h"

#include <map>
#include <thread>

#include "platform/gtk/gtk_hosts.h"
#include "util/text.h"

namespace {

std::map<HWND, TestTopWindow*>& Windows() {
    static std::map<HWND, TestTopWindow*> windows;
    return windows;
}

TestFilter& Filter() {
    static TestFilter filter;
    return filter;
}

GtkWidget* ContainerOf(HWND window) {
    const auto found = Windows().find(window);
    return found == Windows().end() ? nullptr : found->second->Fixed();
}

// Climbs to the toplevel first, so a widget nested at any depth finds its window. The map is keyed
// by handle, hence the search by value.
HWND WindowOf(GtkWidget* widget) {
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    for (const auto& [handle, window] : Windows()) {
        if (window->Window() == top) {
            return handle;
        }
    }
    return nullptr;
}

// Looks the filter up at each message, so SetTestFilter also works after the hooks are installed.
// Calling an empty std::function would throw.
bool PreTranslate(MSG& message) {
    return Filter() ? Filter()(message) : false;
}

int g_nextHandle = 1;

}  // namespace

// Handles are made up: the counter's first value, 1, gives 0x1010, the next 0x1020. The window
// takes over the floating reference of the GtkFixed and destroys it with itself.
TestTopWindow::TestTopWindow(int width, int height)
    : m_hWnd(reinterpret_cast<HWND>(static_cast<intptr_t>(0x1000 + 16 * g_nextHandle++))),
      m_pWindow(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      m_pFixed(gtk_fixed_new()) {
    gtk_window_set_default_size(GTK_WINDOW(m_pWindow), width, height);
    gtk_container_add(GTK_CONTAINER(m_pWindow), m_pFixed);
    gtk_widget_show_all(m_pWindow);
    gtk_window_present(GTK_WINDOW(m_pWindow));
    Windows()[m_hWnd] = this;
}

TestTopWindow::~TestTopWindow() {
    // Leaves the map first, so that hooks called during the destruction no longer find this
    // window.
    Windows().erase(m_hWnd);
    gtk_widget_destroy(m_pWindow);
}

void SetTestFilter(TestFilter filter) {
    Filter() = std::move(filter);
}

void InstallTestHooks(bool bWithFilter) {
    gtkbackend::Hooks& hooks = gtkbackend::GetHooks();
    hooks.childContainer = ContainerOf;
    hooks.windowOfWidget = WindowOf;
    hooks.preTranslate = bWithFilter ? PreTranslate : nullptr;
}

// The condition is tested before the deadline, so a timeout of 0 still succeeds when it already
// holds.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // A blocking iteration could wait past the deadline. The pause is taken only when nothing
        // was dispatched.
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

void RunFor(int ms) {
    RunUntil([] { return false; }, ms);
}

void RecordingListener::OnBeforeNavigate(const std::wstring& address, bool& bCancel) {
    // Recorded before the predicate is asked, so cancelled navigations are in the log too.
    m_events.push_back({EngineEvent::kBefore, 0, address});
    bCancel = m_cancelBefore && m_cancelBefore(address);
}

void RecordingListener::OnNewWindow(const platform::web::NewWindowRequest& request, bool& bCancel) {
    // The status is only a filler here, needed to reach bUserGesture in the aggregate.
    m_events.push_back({EngineEvent::kNewWindow, 0, request.address,
                        platform::web::NavigateStatus::kFailed, request.bUserGesture});
    bCancel = m_cancelNewWindow && m_cancelNewWindow(request.address);
}

void RecordingListener::OnNavigateError(const std::wstring& address,
                                        platform::web::NavigateStatus status, bool& bCancel) {
    m_events.push_back({EngineEvent::kError, 0, address, status});
    bCancel = m_bCancelErrors;
}

void RecordingListener::OnNavigateComplete(platform::web::FrameId frame,
                                           const std::wstring& address) {
    m_events.push_back({EngineEvent::kCommit, frame, address});
}

void RecordingListener::OnDocumentComplete(platform::web::FrameId frame,
                                           const std::wstring& address) {
    m_events.push_back({EngineEvent::kDocument, frame, address});
}

void RecordingListener::OnPageGone() {
    m_events.push_back({EngineEvent::kGone, 0, std::wstring()});
}

void RecordingListener::OnTitleChange(const std::wstring& title) {
    // The title travels in the address field, where LastTitle reads it.
    m_events.push_back({EngineEvent::kTitle, 0, title});
}

std::vector<EngineEvent> RecordingListener::Events(EngineEvent::Kind kind) const {
    std::vector<EngineEvent> found;
    for (const EngineEvent& event : m_events) {
        if (event.kind == kind) {
            found.push_back(event);
        }
    }
    return found;
}

bool RecordingListener::Has(EngineEvent::Kind kind, const std::wstring& address) const {
    for (const EngineEvent& event : m_events) {
        if (event.kind == kind && event.address == address) {
            return true;
        }
    }
    return false;
}

std::wstring RecordingListener::LastTitle() const {
    const auto titles = Events(EngineEvent::kTitle);
    return titles.empty() ? std::wstring() : titles.back().address;
}

bool WaitDocument(RecordingListener& listener, const std::wstring& address, int timeoutMs) {
    // An index stays valid when the vector grows. With 5 events recorded the scan starts at 5;
    // clearing the listener during the wait would hide new events below that index.
    const size_t from = listener.m_events.size();
    return RunUntil(
        [&] {
            for (size_t i = from; i < listener.m_events.size(); ++i) {
                const EngineEvent& event = listener.m_events[i];
                if (event.kind == EngineEvent::kDocument &&
                    (address.empty() || event.address == address)) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

std::wstring Wide(const std::string& text) {
    return Utf8ToWide(text);
}

std::string Narrow(const std::wstring& text) {
    return WideToUtf8(text);
}
