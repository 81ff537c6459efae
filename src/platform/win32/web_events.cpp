#include "platform/win32/web_events.h"

#include <cwctype>
#include <string_view>

namespace platform::win32::web {

using platform::web::FrameId;
using platform::web::kMainFrame;
using platform::web::kNoFrame;
using platform::web::NavigateStatus;

ErrorKind ClassifyNavigateError(int32_t status) {
    // The control reports a server's error status as the status itself (404, 500...).
    if (status >= 100 && status <= 599) {
        return ErrorKind::kHttpStatus;
    }
    switch (status) {
        case kAbort:             // stopped
        case kCancelled:         // a question of the engine's own answered with Cancel
        case kTerminatedBind:    // replaced by a newer navigation
        case kResultDispatched:  // handed to another handler (a download, another program)
            return ErrorKind::kAborted;
        default:
            return ErrorKind::kFailed;
    }
}

FrameId FrameTable::IdOf(uintptr_t frame) {
    if (frame == 0) {
        return kNoFrame;
    }
    if (frame == m_top) {
        return kMainFrame;
    }
    const auto found = m_inner.find(frame);
    if (found != m_inner.end()) {
        return found->second;
    }
    const FrameId id = m_nextId++;
    m_inner.emplace(frame, id);
    return id;
}

namespace {

// The pages the control shows of its own (error pages and the like) live under res:.
bool IsControlPage(const std::wstring& address) {
    return address.compare(0, 4, L"res:") == 0;
}

}  // namespace

EventReply EventMapper::Dispatch(const ControlEvent& event) {
    const bool bReleaseLoad = IsReleaseLoad(event);
    if (m_bMuted) {
        // Nothing of a page being let go is anybody's business; what it asks for is refused.
        EventReply reply;
        reply.bHasCancel = event.dispid == kNewWindow3 || event.dispid == kNewWindow2 ||
                           event.dispid == kWindowClosing || event.dispid == kFileDownload;
        reply.bCancel = reply.bHasCancel;
        return reply;
    }
    if (bReleaseLoad) {
        return EventReply{};
    }
    switch (event.dispid) {
        case kBeforeNavigate2:
            return BeforeNavigate(event);
        case kNewWindow3: {
            // An empty address is a window the page fills in itself.
            bool bCancel = event.bCancel;
            m_events.OnNewWindow(
                {event.address.empty() ? L"about:blank" : event.address, event.bUserInitiated},
                bCancel);
            return EventReply{true, bCancel};
        }
        case kNavigateError:
            return NavigateError(event);
        case kNavigateComplete2:
            NavigateComplete(event);
            return EventReply{};
        case kDocumentComplete:
            DocumentComplete(event);
            return EventReply{};
        case kTitleChange:
            // Until a document has a title of its own the control offers its address instead.
            m_events.OnTitleChange(!m_strTopAddress.empty() && event.title == m_strTopAddress
                                       ? std::wstring()
                                       : event.title);
            return EventReply{};
        case kWindowClosing:
            // A script's window.close() does not take the view away from its owner.
            return EventReply{true, true};
        case kFileDownload:
            return FileDownload(event);
        default:
            // NewWindow2 comes before NewWindow3, which carries the address: the listener is
            // asked there, once.
            return EventReply{};
    }
}

bool EventMapper::IsReleaseLoad(const ControlEvent& event) {
    if (!m_bReleaseLoad || !m_frames.IsTop(event.frame)) {
        return false;
    }
    const bool bBlank = event.address == L"about:blank";
    switch (event.dispid) {
        case kBeforeNavigate2:
            return bBlank;
        case kNavigateComplete2:
            // Another document replaced the blank page before it completed.
            m_bReleaseLoad = bBlank;
            return bBlank;
        case kDocumentComplete:
            m_bReleaseLoad = !bBlank;
            return bBlank;
        default:
            return false;
    }
}

EventReply EventMapper::BeforeNavigate(const ControlEvent& event) {
    const bool bTop = m_frames.IsTop(event.frame);
    bool bCancel = event.bCancel;
    m_events.OnBeforeNavigate(event.address, bCancel);
    if (bTop && !bCancel) {
        m_bTopFailed = false;
        m_strTopAddress = event.address;
    }
    return EventReply{true, bCancel};
}

EventReply EventMapper::NavigateError(const ControlEvent& event) {
    const bool bTop = m_frames.IsTop(event.frame) || event.frame == 0;
    const ErrorKind kind = ClassifyNavigateError(event.status);
    if (!bTop || kind == ErrorKind::kHttpStatus) {
        // An inner frame's failure or a server's error page is no failure of the view's page:
        // the page shows what it got, without the control's own error page in silent mode.
        return EventReply{true, m_bSilent || event.bCancel};
    }
    m_bTopFailed = true;
    bool bCancel = event.bCancel;
    m_events.OnNavigateError(
        event.address,
        kind == ErrorKind::kAborted ? NavigateStatus::kAborted : NavigateStatus::kFailed, bCancel);
    return EventReply{true, bCancel};
}

void EventMapper::NavigateComplete(const ControlEvent& event) {
    if (m_frames.IsTop(event.frame)) {
        // A new top document: the inner frames of the old one are gone with it.
        m_frames.ForgetInnerFrames();
        m_strTopAddress = event.address;
        // The control's own error page stands for the failed load; anything else is a new one.
        if (!IsControlPage(event.address)) {
            m_bTopFailed = false;
        }
    }
    m_events.OnNavigateComplete(m_frames.IdOf(event.frame), event.address);
}

void EventMapper::DocumentComplete(const ControlEvent& event) {
    if (m_frames.IsTop(event.frame) && m_bTopFailed) {
        return;  // the end of a load that failed
    }
    m_events.OnDocumentComplete(m_frames.IdOf(event.frame), event.address);
}

EventReply EventMapper::FileDownload(const ControlEvent& event) {
    if (event.bActiveDocument) {
        return EventReply{};  // a document the control shows itself
    }
    // The view saves nothing: the download is refused and ends the navigation as an abort.
    m_bTopFailed = true;
    bool bDiscarded = false;
    m_events.OnNavigateError(m_strTopAddress, NavigateStatus::kAborted, bDiscarded);
    return EventReply{true, true};
}

bool IsBrowserCommandKey(uint32_t virtualKey, bool bCtrl, bool bAlt) {
    constexpr uint32_t kLeft = 0x25, kRight = 0x27, kHome = 0x24;
    constexpr uint32_t kAdd = 0x6B, kSubtract = 0x6D, kNumpad0 = 0x60;
    constexpr uint32_t kOemPlus = 0xBB, kOemMinus = 0xBD;
    constexpr uint32_t kBrowserBack = 0xA6, kBrowserForward = 0xA7, kBrowserSearch = 0xAA,
                       kBrowserFavorites = 0xAB, kBrowserHome = 0xAC;
    switch (virtualKey) {
        case kBrowserBack:
        case kBrowserForward:
        case kBrowserSearch:
        case kBrowserFavorites:
        case kBrowserHome:
            return true;
        default:
            break;
    }
    if (bAlt && !bCtrl) {
        return virtualKey == kLeft || virtualKey == kRight || virtualKey == kHome;
    }
    if (bCtrl && !bAlt) {
        switch (virtualKey) {
            case 'N':
            case 'O':
            case 'L':
            case 'P':
            case 'F':
            case 'E':
            case 'H':
            case 'I':
            case 'J':
            case '0':
            case kNumpad0:
            case kAdd:
            case kSubtract:
            case kOemPlus:
            case kOemMinus:
                return true;
            default:
                return false;
        }
    }
    return false;
}

namespace {

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::towlower(static_cast<wint_t>(text[i])) != static_cast<wint_t>(prefix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::wstring CookieAddressOf(const std::wstring& address) {
    std::wstring_view scheme;
    if (StartsWithNoCase(address, L"http://")) {
        scheme = L"http://";
    } else if (StartsWithNoCase(address, L"https://")) {
        scheme = L"https://";
    } else {
        return std::wstring();
    }
    std::wstring_view rest = std::wstring_view(address).substr(scheme.size());
    rest = rest.substr(0, rest.find_first_of(L"/?#\\"));
    const size_t at = rest.rfind(L'@');
    if (at != std::wstring_view::npos) {
        rest.remove_prefix(at + 1);
    }
    // A host is left of the port; "host:" and ":80" name none.
    const size_t colon = rest.rfind(L':');
    const std::wstring_view host = rest.substr(0, colon);
    if (host.empty() || (colon != std::wstring_view::npos && colon + 1 == rest.size())) {
        return std::wstring();
    }
    for (wchar_t c : rest) {
        if (c <= L' ' || c == L'%' || c == L'"' || c == L';') {
            return std::wstring();
        }
    }
    std::wstring out(scheme);
    out += rest;
    out += L'/';
    return out;
}

std::wstring CookieDataOf(const std::wstring& data) {
    return data.substr(0, data.find(L';'));
}

}  // namespace platform::win32::web
