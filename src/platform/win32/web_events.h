// The WebBrowser control's events (DWebBrowserEvents2) turned into the web-engine port's
// reports. Pure: the COM side (web_mshtml.cpp) unpacks each event's arguments into a
// ControlEvent, hands it to EventMapper::Dispatch and writes the reply's cancel flag back into
// the event's out-parameter. Nothing here knows a COM type, so it is tested without a control.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/web.h"

namespace platform::win32::web {

// Dispatch ids of the DWebBrowserEvents2 events the engine maps (exdispid.h has the same).
inline constexpr int32_t kTitleChange = 113;
inline constexpr int32_t kBeforeNavigate2 = 250;
inline constexpr int32_t kNewWindow2 = 251;
inline constexpr int32_t kNavigateComplete2 = 252;
inline constexpr int32_t kDocumentComplete = 259;
inline constexpr int32_t kWindowClosing = 263;
inline constexpr int32_t kFileDownload = 270;
inline constexpr int32_t kNavigateError = 271;
inline constexpr int32_t kNewWindow3 = 273;

// Status codes a NavigateError carries besides HTTP statuses (urlmon.h, winerror.h).
inline constexpr int32_t kAbort = static_cast<int32_t>(0x80004004);      // E_ABORT
inline constexpr int32_t kCancelled = static_cast<int32_t>(0x800704C7);  // ERROR_CANCELLED
inline constexpr int32_t kTerminatedBind =
    static_cast<int32_t>(0x800C0018);  // INET_E_TERMINATED_BIND
inline constexpr int32_t kResultDispatched =
    static_cast<int32_t>(0x800C0200);  // INET_E_RESULT_DISPATCHED
inline constexpr int32_t kCannotConnect =
    static_cast<int32_t>(0x800C0004);  // INET_E_CANNOT_CONNECT
inline constexpr int32_t kResourceNotFound =
    static_cast<int32_t>(0x800C0005);  // INET_E_RESOURCE_NOT_FOUND
inline constexpr int32_t kDownloadFailure =
    static_cast<int32_t>(0x800C0008);  // INET_E_DOWNLOAD_FAILURE

// What a NavigateError status means for the port.
enum class ErrorKind {
    kHttpStatus,  // the server answered with an error status: its page is an ordinary load
    kAborted,     // stopped, replaced, or handed to something other than the view
    kFailed,      // the address could not be loaded
};
ErrorKind ClassifyNavigateError(int32_t status);

// One event of the control with its arguments unpacked. frame is the identity (the IUnknown
// address) of the frame object the event names, 0 when it names none.
struct ControlEvent {
    int32_t dispid = 0;
    uintptr_t frame = 0;
    std::wstring address;          // the URL argument (NewWindow3: the requested address)
    std::wstring title;            // TitleChange
    int32_t status = 0;            // NavigateError
    bool bActiveDocument = false;  // FileDownload: a document is about to be shown, no download
    bool bUserInitiated = false;   // NewWindow3: its flags carry NWMF_USERINITIATED
    bool bCancel = false;          // the cancel out-parameter as it came in
};

struct EventReply {
    bool bHasCancel = false;  // write bCancel back into the event's cancel out-parameter
    bool bCancel = false;
};

// Gives the frames the control names the port's ids: the control itself is kMainFrame, inner
// frames get 2, 3, ... in the order they are first seen. A commit of the top frame replaces
// its document and with it every inner frame, so their ids are forgotten then: a frame object
// whose address is reused later is a new frame.
class FrameTable {
public:
    void SetTop(uintptr_t top) { m_top = top; }
    bool IsTop(uintptr_t frame) const { return frame != 0 && frame == m_top; }
    platform::web::FrameId IdOf(uintptr_t frame);
    void ForgetInnerFrames() { m_inner.clear(); }
    size_t InnerFrameCount() const { return m_inner.size(); }

private:
    uintptr_t m_top = 0;
    platform::web::FrameId m_nextId = platform::web::kMainFrame + 1;
    std::unordered_map<uintptr_t, platform::web::FrameId> m_inner;
};

// Maps the control's events onto the listener's calls, in the order the control sends them.
class EventMapper {
public:
    explicit EventMapper(platform::web::IWebEngineEvents& events) : m_events(events) {}

    // The identity of the control's own object, which the control names as the top frame.
    void SetTopFrame(uintptr_t top) { m_frames.SetTop(top); }
    // Silent: the control shows no error pages of its own where no listener is asked.
    void SetSilent(bool bSilent) { m_bSilent = bSilent; }
    // The page is being let go (ReleasePage): a blank page loads in its place and nothing is
    // reported until Resume. The control may send that load's events late, after Resume; the
    // top frame's events for the blank page are swallowed until it completes or is replaced.
    void Release() {
        m_bMuted = true;
        m_bReleaseLoad = true;
    }
    void Resume() { m_bMuted = false; }
    // The top page is being reloaded, which the control starts without a before-navigate.
    void Reloading() { m_bTopFailed = false; }

    EventReply Dispatch(const ControlEvent& event);

    const FrameTable& Frames() const { return m_frames; }

private:
    bool IsReleaseLoad(const ControlEvent& event);
    EventReply BeforeNavigate(const ControlEvent& event);
    EventReply NavigateError(const ControlEvent& event);
    void NavigateComplete(const ControlEvent& event);
    void DocumentComplete(const ControlEvent& event);
    EventReply FileDownload(const ControlEvent& event);

    platform::web::IWebEngineEvents& m_events;
    FrameTable m_frames;
    bool m_bSilent = false;
    bool m_bMuted = false;
    bool m_bReleaseLoad = false;  // the blank page of a release has not completed yet
    // The top frame's navigation failed: its document-complete is not a completed load. Until
    // the top frame starts its next navigation.
    bool m_bTopFailed = false;
    // The latest address the top frame navigates to or committed, for the control's stand-in
    // titles and for downloads, which name no address.
    std::wstring m_strTopAddress;
};

// Keys of the control's own browser commands that the view does without: new window, open,
// print, find, zoom, and going back, forward or home. With them the control would open windows
// and dialogs of its own or zoom pages out of the skin's fixed areas; the Linux engine has
// none of them. Editing keys (copy, paste, undo, select all), Tab, Enter and reload (F5, the
// keyboard's reload key) stay with the control. virtualKey is a Windows virtual-key code.
bool IsBrowserCommandKey(uint32_t virtualKey, bool bCtrl, bool bAlt);

// The address to set a cookie for so that it belongs to the address's host alone with path
// "/": "scheme://host[:port]/" of an http or https address, without user information, path,
// query or fragment. Empty when the address has no such scheme or no host.
std::wstring CookieAddressOf(const std::wstring& address);

// The cookie data as it is stored: up to the first ';', so that no attribute in it (expires,
// domain, path) makes it outlive the session or reach other hosts or paths.
std::wstring CookieDataOf(const std::wstring& data);

}  // namespace platform::win32::web
