// Port: the web engine under a browser view. The view drives an IWebEngine and listens to it
// through IWebEngineEvents; the Linux backend (platform/gtk/web_*.cpp) implements both sides
// over one WebKitWebView per engine.
//
// Every call and every callback runs on the user-interface thread. Callbacks are synchronous:
// what the listener leaves in a cancel flag when it returns is the engine's decision. No
// callback arrives after the engine object has been destroyed, and a listener never destroys
// the engine from inside one of its callbacks (owners defer that).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/geometry.h"
#include "platform/window.h"

namespace platform::web {

// Identifies a frame in commit and document-complete reports. kMainFrame is the view's top
// frame; other frames, where an engine reports them at all, get other non-zero ids that stay
// the same for the life of the frame.
using FrameId = uint64_t;
inline constexpr FrameId kNoFrame = 0;
inline constexpr FrameId kMainFrame = 1;

// Why a navigation failed. An abort is a navigation that was stopped rather than one that
// failed: cancelled by a policy decision, replaced by a newer navigation, stopped, or turned
// into something the view does not show.
enum class NavigateStatus {
    kAborted,
    kFailed,
};

// A page's request for a new window.
struct NewWindowRequest {
    std::wstring address;  // the address the window would show; "about:blank" when none
    // The player's own click or key started it (a link with a target, a script run by that
    // event); false when the page asked by itself or the engine cannot tell.
    bool bUserGesture = false;
};

class IWebEngineEvents {
public:
    virtual ~IWebEngineEvents() = default;

    // A frame (top or inner) is about to navigate to address, including navigations started
    // by Navigate; server redirects of a reported navigation are not reported again. Setting
    // bCancel keeps the frame where it is.
    virtual void OnBeforeNavigate(const std::wstring& address, bool& bCancel) = 0;

    // The page asks for a new window. Setting bCancel refuses it and no window opens; leaving
    // it false lets the engine open a window of its own.
    virtual void OnNewWindow(const NewWindowRequest& request, bool& bCancel) = 0;

    // A navigation of address did not complete. Setting bCancel keeps the engine from showing
    // an error page of its own.
    virtual void OnNavigateError(const std::wstring& address, NavigateStatus status,
                                 bool& bCancel) = 0;

    // The frame committed to address: the new document has replaced the old one.
    virtual void OnNavigateComplete(FrameId frame, const std::wstring& address) = 0;

    // The document of the frame finished loading. Not reported for a load that failed.
    virtual void OnDocumentComplete(FrameId frame, const std::wstring& address) = 0;

    // The top page's title changed (empty when it has none).
    virtual void OnTitleChange(const std::wstring& title) = 0;

    // The process that ran the page ended without being asked to (it crashed, went over its
    // memory limit or was killed). Nothing of the page lives any more and the view shows at
    // most its last picture; the next Navigate or Refresh starts a new process. Not reported
    // for ReleasePage.
    virtual void OnPageGone() {}
};

class IWebEngine {
public:
    virtual ~IWebEngine() = default;

    // Starts loading address in the top frame. A non-empty body is sent as the request body
    // (a POST); headers are extra request headers, lines of "Name: value" each ended by
    // "\r\n" (may be empty). False when the load could not be started.
    virtual bool Navigate(const std::wstring& address, const std::string& body,
                          const std::wstring& headers) = 0;

    // Reloads the current page, starting a new page process when the old one has gone.
    virtual void Refresh() = 0;

    // Lets go of the page and of the process that runs it, to give its memory back while
    // nobody sees the view; reported to no listener. The next Navigate starts afresh. Cookies
    // belong to the store that every engine of the process shares, and stay. An engine that
    // runs its pages in its own process has nothing to release.
    virtual void ReleasePage() {}

    // Gives keyboard focus to the page; nothing when there is no page.
    virtual void FocusPage() = 0;

    // True: the engine shows no dialogs of its own (script alerts and prompts, permission and
    // authentication questions, error pages other than those a listener lets through).
    virtual void SetSilent(bool bSilent) = 0;

    // False: files and links dropped onto the page are not opened.
    virtual void SetAcceptDrops(bool bAccept) = 0;

    // True: documents loaded from now on show no scroll bars; the current one as far as the
    // engine can.
    virtual void SetScrollBarsHidden(bool bHidden) = 0;

    // Offers a queued keyboard or mouse message to the engine's accelerator handling (copy,
    // paste, cut, undo, Tab, Enter, Delete and the like). True when the engine consumed it; the
    // caller then dispatches it no further. False for a message that is not aimed at the
    // engine's own view or a window inside it: the engine tells, since its view may share its
    // parent's window handle.
    virtual bool TranslateAccelerator(const port::MSG& message) = 0;

    // Places the engine's child window in its parent's client area.
    virtual void SetBounds(const port::RECT& bounds) = 0;
    virtual void SetVisible(bool bVisible) = 0;
};

// Creates a visible engine as a child of parent at bounds, reporting to events, which must
// outlive it. The engine starts empty; nothing is loaded until Navigate. Null on failure.
std::unique_ptr<IWebEngine> CreateWebEngine(port::HWND parent, const port::RECT& bounds,
                                            IWebEngineEvents& events);

// Starts readying the engine in the background (the program binds the web engine's libraries
// on a thread of its own); the first CreateWebEngine waits for it. Calling it is optional.
void PreloadWebEngine();

}  // namespace platform::web
