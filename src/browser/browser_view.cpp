#include "browser/browser_view.h"

#include <string_view>
#include <utility>

#include "browser/page_recovery.h"
#include "util/address.h"
#include "util/text.h"

namespace {

constexpr std::wstring_view kBlankPage = L"about:blank";
constexpr std::wstring_view kScriptPrefix = L"javascript";
constexpr std::wstring_view kProgramMark = L".exe";
constexpr std::wstring_view kLoopbackMark = L"127.0.0.1";
constexpr wchar_t kFormHeaders[] = L"Content-Type: application/x-www-form-urlencoded\r\n";

bool StartsWith(const std::wstring& text, std::wstring_view prefix) {
    return std::wstring_view(text).substr(0, prefix.size()) == prefix;
}

bool Contains(const std::wstring& text, std::wstring_view part) {
    return text.find(part) != std::wstring::npos;
}

// Script links and blank pages are nobody's business.
bool IsUnreported(const std::wstring& address) {
    return StartsWith(address, kScriptPrefix) || StartsWith(address, kBlankPage);
}

// What a view may show: http and https addresses. Local files, data, blobs and every other
// scheme (and whatever does not parse as an address) are refused.
bool IsWebAddress(const std::wstring& address) {
    AddressParts parts;
    return SplitWebAddress(address, parts);
}

// New windows of loopback addresses are refused without being diverted.
bool IsLoopbackAddress(const std::wstring& address) {
    AddressParts parts;
    return SplitAddress(address, parts) && parts.host == kLoopbackMark;
}

}  // namespace

CBrowserView::~CBrowserView() {
    // The engine goes first so that nothing it does on the way out reaches the handlers.
    m_pEngine.reset();
}

bool CBrowserView::Attach(std::unique_ptr<platform::web::IWebEngine> pEngine,
                          const std::wstring& address) {
    if (m_pEngine || !pEngine) {
        return false;
    }
    m_pEngine = std::move(pEngine);
    m_pEngine->SetAcceptDrops(false);
    m_pEngine->SetScrollBarsHidden(m_bHideScrollBars);
    m_pEngine->Navigate(PercentEncodeNonAscii(address), std::string(), std::wstring());
    return true;
}

void CBrowserView::BeginNavigation(const std::wstring& address) {
    m_strCurrentUrl = address;
    m_bNavigatePending = true;
    m_pTopFrame = platform::web::kNoFrame;
}

bool CBrowserView::Navigate(const std::wstring& address, const std::string& postData) {
    m_strCurrentUrl = address;
    if (!m_pEngine) {
        return false;
    }
    // The engine takes addresses as ASCII: text beyond it goes as percent-encoded UTF-8.
    const std::wstring engineAddress = PercentEncodeNonAscii(address);
    if (postData.empty()) {
        if (!m_pEngine->Navigate(engineAddress, std::string(), std::wstring())) {
            return false;
        }
    } else {
        m_pEngine->Navigate(engineAddress, postData, kFormHeaders);
    }
    m_pEngine->SetSilent(true);
    m_bNavigatePending = true;
    m_pTopFrame = platform::web::kNoFrame;
    return true;
}

void CBrowserView::Refresh() {
    if (m_pEngine) {
        m_pEngine->Refresh();
    }
}

void CBrowserView::ReleasePage() {
    if (m_pEngine) {
        m_pEngine->ReleasePage();
    }
}

void CBrowserView::FocusPage() {
    if (m_pEngine) {
        m_pEngine->FocusPage();
    }
}

bool CBrowserView::PreTranslateMessage(const MSG& message) {
    if (!m_pEngine) {
        return false;
    }
    const UINT n = message.message;
    const bool bKeyboard = n >= WM_KEYFIRST && n <= WM_KEYLAST;
    const bool bMouse = n >= WM_MOUSEFIRST && n <= WM_MOUSELAST;
    if (!bKeyboard && !bMouse) {
        return false;
    }
    return m_pEngine->TranslateAccelerator(message);
}

void CBrowserView::SetBounds(const RECT& bounds) {
    if (m_pEngine) {
        m_pEngine->SetBounds(bounds);
    }
}

void CBrowserView::SetVisible(bool bVisible) {
    if (m_pEngine) {
        m_pEngine->SetVisible(bVisible);
    }
}

void CBrowserView::OnBeforeNavigate(const std::wstring& address, bool& bCancel) {
    m_bCancelNavigation = false;
    if (IsUnreported(address)) {
        return;
    }
    // A page never takes a view to a local file or to another program's scheme; nothing is
    // reported, so no rule acts on such an address.
    if (!IsWebAddress(address)) {
        bCancel = true;
        return;
    }
    m_strCurrentUrl = address;
    if (!m_bDivertNext && !Contains(address, kProgramMark)) {
        m_webNotify.Fire(WN_BEFORE_NAVIGATE, 0, AsLparam());
    } else {
        m_bCancelNavigation = true;
        m_bDivertNext = false;
        m_webNotify.Fire(WN_OPEN_EXTERNAL, 0, AsLparam());
    }
    if (m_bCancelNavigation) {
        bCancel = true;
    }
}

void CBrowserView::OnNewWindow(const platform::web::NewWindowRequest& request, bool& bCancel) {
    const std::wstring& address = request.address;
    bCancel = m_bBlockNewWindows;
    if (IsLoopbackAddress(address)) {
        bCancel = true;
        return;
    }
    // A window of a local file or of another program's scheme is refused like such a
    // navigation; script and blank windows go the way of their navigations below.
    if (!IsWebAddress(address) && !IsUnreported(address)) {
        bCancel = true;
        return;
    }
    // Past the bounds a request is refused without a word: nothing is diverted or reported.
    const int64_t now = m_clock ? m_clock() : CPageRecovery::NowMs();
    if (!m_newWindows.Admit(request.bUserGesture, now)) {
        bCancel = true;
        return;
    }
    // The request becomes a navigation of this view that is reported as diverted and refused
    // at once, so the requesting page stays. The engine is not asked to load anything: the
    // state is left as such a Navigate leaves it (pending set, no recorded frame).
    m_bDivertNext = true;
    BeginNavigation(address);
    bool bDiscarded = false;
    OnBeforeNavigate(address, bDiscarded);
    // A script or blank address is not reported, and must not divert the page's next
    // navigation in its place.
    m_bDivertNext = false;
}

void CBrowserView::OnNavigateError(const std::wstring& /*address*/,
                                   platform::web::NavigateStatus status, bool& bCancel) {
    if (status == platform::web::NavigateStatus::kAborted) {
        return;
    }
    m_webNotify.Fire(WN_NAVIGATE_ERROR, 0, AsLparam());
    bCancel = true;
}

void CBrowserView::OnNavigateComplete(platform::web::FrameId frame, const std::wstring& address) {
    if (frame == platform::web::kMainFrame) {
        m_newWindows.OnPageLoad();
    }
    if (m_bNavigatePending && address != kBlankPage) {
        m_bNavigatePending = false;
        m_pTopFrame = frame;
        m_webNotify.Fire(WN_NAVIGATE_COMPLETE, 0, AsLparam());
    }
}

void CBrowserView::OnDocumentComplete(platform::web::FrameId frame,
                                      const std::wstring& /*address*/) {
    if (frame != platform::web::kNoFrame && frame == m_pTopFrame) {
        m_webNotify.Fire(WN_DOCUMENT_COMPLETE, 0, AsLparam());
    }
    if (m_bHideScrollBars && m_pEngine) {
        m_pEngine->SetScrollBarsHidden(true);
    }
}

void CBrowserView::OnTitleChange(const std::wstring& title) {
    m_webNotify.Fire(WN_TITLE_CHANGE, 0, reinterpret_cast<intptr_t>(title.c_str()));
}

void CBrowserView::OnPageGone() {
    m_webNotify.Fire(WN_PAGE_GONE, 0, AsLparam());
}
