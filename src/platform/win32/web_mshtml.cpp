// The web engine over the WebBrowser control (MSHTML): the control is in-place activated in a
// child window of its own inside the parent, hosted by a small OLE container (client site,
// in-place site and frame, document host handlers), and its DWebBrowserEvents2 reach the
// listener through the pure EventMapper (web_events.h).
#include "platform/win32/system.h"

#include <ole2.h>

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <mshtml.h>
#include <urlmon.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/win32/com_ptr.h"
#include "platform/win32/dpi_scale.h"
#include "platform/win32/web_backends.h"
#include "platform/win32/web_events.h"
#include "platform/win32/window_dpi.h"

namespace platform::win32::web {
namespace {

// Hosts the WebBrowser control in a child window and drives it for the port. Init starts OLE,
// makes the host window, attaches the site, connects the event sink and then activates the control
// in place; the destructor undoes this in a fixed order. The control calls back through two
// separately counted COM objects, Site and EventSink, which hold a plain pointer to the engine
// that is cleared before it goes. Events run from EventSink::Invoke to OnEvent, which unpacks
// them, lets the mapper decide and writes the cancel answer back. ReleasePage swaps in a blank
// page until Navigate or Refresh ends that state.
static_assert(kTitleChange == DISPID_TITLECHANGE);
// The mapper's header repeats these numbers because it includes no COM header, so a wrong digit
// there stops the build here instead of silently losing an event.
static_assert(kBeforeNavigate2 == DISPID_BEFORENAVIGATE2);
static_assert(kNewWindow2 == DISPID_NEWWINDOW2);
static_assert(kNavigateComplete2 == DISPID_NAVIGATECOMPLETE2);
static_assert(kDocumentComplete == DISPID_DOCUMENTCOMPLETE);
static_assert(kWindowClosing == DISPID_WINDOWCLOSING);
static_assert(kFileDownload == DISPID_FILEDOWNLOAD);
static_assert(kNavigateError == DISPID_NAVIGATEERROR);
static_assert(kNewWindow3 == DISPID_NEWWINDOW3);
// HRESULT is a signed 32-bit type, which is why the header casts its constants to int32_t:
// 0x80004004 has its top bit set and compares as a negative number.
static_assert(kAbort == E_ABORT);
// ERROR_CANCELLED is 1223, or 0x4C7; the macro puts 0x80070000 over it, which gives the header's
// 0x800704C7.
static_assert(kCancelled == HRESULT_FROM_WIN32(ERROR_CANCELLED));
static_assert(kTerminatedBind == INET_E_TERMINATED_BIND);
static_assert(kResultDispatched == INET_E_RESULT_DISPATCHED);
static_assert(kCannotConnect == INET_E_CANNOT_CONNECT);
static_assert(kResourceNotFound == INET_E_RESOURCE_NOT_FOUND);
static_assert(kDownloadFailure == INET_E_DOWNLOAD_FAILURE);

constexpr wchar_t kHostClass[] = L"BriselWebHost";
// Until a page paints, the host shows the deep night of the skin rather than white.
constexpr COLORREF kNight = RGB(13, 12, 23);

// An owned COM pointer.
template <typename T>
using Com = platform::win32::ComPtr<T>;

// The identity of a COM object: the address of its IUnknown.
uintptr_t IdentityOf(IUnknown* object) {
    if (!object) {
        return 0;
    }
    // COM promises the same address whenever one object is asked for IUnknown, while its other
    // interface pointers may differ. Comparing any other pointer could take the top frame for an
    // inner one.
    IUnknown* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))) ||
        !unknown) {
        return 0;
    }
    const auto identity = reinterpret_cast<uintptr_t>(unknown);
    // The reference is given back at once, so the number serves as a key for comparison and must
    // not be turned back into a pointer.
    unknown->Release();
    return identity;
}

// Owns one BSTR for a scope. Copying is off because two owners would free the same string twice. A
// variant that borrows Get() must neither outlive this object nor be cleared.
class Bstr {
public:
    // The length is passed explicitly, so a zero character inside the text does not cut the string
    // short.
    explicit Bstr(const std::wstring& text)
        : m_b(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { ::SysFreeString(m_b); }
    BSTR Get() const { return m_b; }

private:
    BSTR m_b;
};

// By convention a null BSTR is an empty string. The length comes from the BSTR's own prefix, not
// from a search for a terminator.
std::wstring FromBstr(BSTR text) {
    return text ? std::wstring(text, ::SysStringLen(text)) : std::wstring();
}

// The arguments of an event, first argument first (DISPPARAMS holds them last first).
class EventArgs {
public:
    // Borrows the record without copying it, so this object and the pointers it returns must not
    // be kept past the event call.
    explicit EventArgs(const DISPPARAMS* params) : m_params(params) {}

    // Gives the argument at a position counted from the front, or null when the event did not
    // bring that many. For NavigateError with its five arguments, index 3 reads rgvarg[5 - 1 - 3],
    // which is rgvarg[1], the status code.
    const VARIANT* At(UINT index) const {
        if (!m_params || !m_params->rgvarg || index >= m_params->cArgs) {
            return nullptr;
        }
        const VARIANT* v = &m_params->rgvarg[m_params->cArgs - 1 - index];
        // Events pass most arguments as references to variants.
        for (int depth = 0; v && V_VT(v) == (VT_BYREF | VT_VARIANT) && depth < 4; ++depth) {
            // The walk stops after four steps, so variants that refer to each other cannot hold it
            // forever. A result that is still a reference matches none of the types the readers
            // below accept and yields their default.
            v = V_VARIANTREF(v);
        }
        return v;
    }

    // Reads a string held directly or by reference. A missing argument or another type gives an
    // empty string, which the mapper takes for a missing address or title.
    std::wstring Text(UINT index) const {
        const VARIANT* v = At(index);
        if (!v) {
            return std::wstring();
        }
        if (V_VT(v) == VT_BSTR) {
            return FromBstr(V_BSTR(v));
        }
        if (V_VT(v) == (VT_BYREF | VT_BSTR) && V_BSTRREF(v)) {
            return FromBstr(*V_BSTRREF(v));
        }
        return std::wstring();
    }

    // Reads an integer in the forms listed below and gives 0 for a missing argument or another
    // type. In NavigateError a 0 is classed as a plain failure, as it is neither an HTTP status
    // nor one of the abort codes.
    int32_t Number(UINT index) const {
        const VARIANT* v = At(index);
        if (!v) {
            return 0;
        }
        switch (V_VT(v)) {
            case VT_I4:
                return V_I4(v);
            case VT_UI4:
                // The cast keeps the bits: an unsigned 0x800C0005 becomes -2146697211, the same
                // value as kResourceNotFound in the mapper's header.
                return static_cast<int32_t>(V_UI4(v));
            case VT_INT:
                return V_INT(v);
            case VT_BYREF | VT_I4:
                return V_I4REF(v) ? *V_I4REF(v) : 0;
            default:
                return 0;
        }
    }

    // VARIANT_TRUE is -1 and not 1, so the test is against VARIANT_FALSE. A missing argument reads
    // as false.
    bool Flag(UINT index) const {
        const VARIANT* v = At(index);
        return v && V_VT(v) == VT_BOOL && V_BOOL(v) != VARIANT_FALSE;
    }

    // Returns the address of the control's own variable, since the answer must be written there to
    // have an effect. Null means the argument is missing or is no boolean reference; OnEvent then
    // assumes no cancel and writes nothing back.
    VARIANT_BOOL* CancelSlot(UINT index) const {
        const VARIANT* v = At(index);
        return v && V_VT(v) == (VT_BYREF | VT_BOOL) ? V_BOOLREF(v) : nullptr;
    }

    // Turns the event's browser object into the key the frame table uses. Both interface kinds go
    // through IdentityOf, so the same frame gives the same key whichever of them the control
    // passes.
    uintptr_t Frame(UINT index) const {
        const VARIANT* v = At(index);
        if (!v) {
            return 0;
        }
        if (V_VT(v) == VT_DISPATCH) {
            return IdentityOf(V_DISPATCH(v));
        }
        if (V_VT(v) == VT_UNKNOWN) {
            return IdentityOf(V_UNKNOWN(v));
        }
        return 0;
    }

private:
    const DISPPARAMS* m_params;
};

class BrowserControlEngine;

// A COM object is deleted by its own Release, never through an interface pointer, and the
// interfaces have no destructors to make virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The container's side that the control talks to. Its life is counted by COM; the engine
// holds one reference and cuts the link back to itself when it goes, so that late calls find
// nothing to do.
class Site final : public IOleClientSite,
                   public IOleInPlaceSite,
                   public IOleInPlaceFrame,
                   public IDocHostUIHandler,
                   public IDocHostShowUI {
public:
    // The engine pointer is not counted. The engine holds a reference to the site, and a counted
    // pointer back would keep both alive in a circle.
    explicit Site(BrowserControlEngine* pEngine) : m_pEngine(pEngine) {}
    void Detach() { m_pEngine = nullptr; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&m_nRefs); }
    // The decremented value is kept in a local because the member no longer exists after the
    // delete.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = ::InterlockedDecrement(&m_nRefs);
        if (n == 0) {
            delete this;
        }
        return static_cast<ULONG>(n);
    }

    // IOleClientSite
    HRESULT STDMETHODCALLTYPE SaveObject() override { return E_NOTIMPL; }
    // An out-parameter is set to null even when the call fails, as COM asks, so a caller that
    // releases it without checking the result does no harm. The other refusals in this class do
    // the same.
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** ppmk) override {
        if (ppmk) {
            *ppmk = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** ppContainer) override {
        if (ppContainer) {
            *ppContainer = nullptr;
        }
        return E_NOINTERFACE;
    }
    // Nothing is to be done here: the host window is created visible and SetVisible decides about
    // it afterwards.
    HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleWindow (of both the in-place site and the frame)
    HRESULT STDMETHODCALLTYPE GetWindow(::HWND* phwnd) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceSite
    HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** ppFrame,
                                               IOleInPlaceUIWindow** ppDoc, LPRECT lprcPosRect,
                                               LPRECT lprcClipRect,
                                               LPOLEINPLACEFRAMEINFO lpFrameInfo) override;
    HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
    // The activation notices need no bookkeeping, because the engine finds the control through its
    // interfaces and keeps no activation state of its own.
    HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT lprcPosRect) override;

    // IOleInPlaceUIWindow and IOleInPlaceFrame: no tool space, menus or status bar.
    HRESULT STDMETHODCALLTYPE GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
    HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS) override {
        return INPLACE_E_NOTOOLSPACE;
    }
    // Accepting the request costs nothing: the frame has no tool bars to move, and the control's
    // area is set by PlaceControl alone.
    HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMenu(HMENU, HOLEMENU, ::HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR) override { return S_OK; }
    // (IOleInPlaceFrame's and IDocHostUIHandler's EnableModeless share this one.)
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }
    // This is the frame's version of the call, where S_FALSE says that the frame has no use for
    // the key. The filter for browser commands sits in the document host's overload, which has a
    // GUID parameter.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    // IDocHostUIHandler
    HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
        return S_OK;  // handled: the page gets no context menu
    }
    HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* pInfo) override;
    HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                     IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
        return S_OK;  // the host shows its own (no) tool bars
    }
    HRESULT STDMETHODCALLTYPE HideUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UpdateUI() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
        return S_OK;
    }
    // S_OK tells the control that the host has dealt with the key, so it does nothing more with
    // it; S_FALSE lets it go on. Ctrl+P is on the list and ends here without a print dialog, while
    // Ctrl+C is not and still copies. WM_SYSKEYDOWN is included because combinations with Alt,
    // such as Alt+Left, arrive as that message. With Ctrl and Alt down together, as AltGr reports
    // itself, letters pass, so characters typed that way still reach the page.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG lpMsg, const GUID*, DWORD) override {
        // The control's own keys apply, but for its browser commands, which are swallowed.
        if (lpMsg && (lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_SYSKEYDOWN) &&
            IsBrowserCommandKey(static_cast<uint32_t>(lpMsg->wParam), ::GetKeyState(VK_CONTROL) < 0,
                                ::GetKeyState(VK_MENU) < 0)) {
            return S_OK;
        }
        return S_FALSE;
    }
    // Offers no registry path of its own, so the control reads its settings from the usual place.
    HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* pchKey, DWORD) override {
        if (pchKey) {
            *pchKey = nullptr;
        }
        return S_FALSE;
    }
    // Puts no drop target of the host's in place of the control's own; whether drops are taken at
    // all is switched in SetAcceptDrops.
    HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** ppDropTarget) override {
        if (ppDropTarget) {
            *ppDropTarget = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** ppDispatch) override {
        // Pages get no external object.
        if (ppDispatch) {
            *ppDispatch = nullptr;
        }
        return E_NOTIMPL;
    }
    // S_FALSE with a null result means the address was not changed, and the control goes on with
    // the one it had.
    HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* ppchURLOut) override {
        if (ppchURLOut) {
            *ppchURLOut = nullptr;
        }
        return S_FALSE;
    }
    // S_FALSE with a null result leaves the clipboard or drag data as the control made it.
    HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** ppDORet) override {
        if (ppDORet) {
            *ppDORet = nullptr;
        }
        return S_FALSE;
    }

    // IDocHostShowUI: script alerts and confirmations while silent.
    HRESULT STDMETHODCALLTYPE ShowMessage(::HWND, LPOLESTR, LPOLESTR, DWORD dwType, LPOLESTR, DWORD,
                                          LRESULT* plResult) override;
    HRESULT STDMETHODCALLTYPE ShowHelp(::HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) override {
        return S_OK;  // no help windows
    }

private:
    // Starts at one, which is the reference the engine holds from the moment of new and gives back
    // in its destructor.
    LONG m_nRefs = 1;
    // Null once the engine is going. Methods that need the engine test this first, because the
    // control may hold its references to the site for longer.
    BrowserControlEngine* m_pEngine;
};

// The DWebBrowserEvents2 sink, an object of its own: the control also asks its client site
// for IDispatch, to read ambient properties.
class EventSink final : public IDispatch {
public:
    explicit EventSink(BrowserControlEngine* pEngine) : m_pEngine(pEngine) {}
    void Detach() { m_pEngine = nullptr; }

    // The class has a single interface base, so one pointer serves for the three ids.
    // DWebBrowserEvents2 is a dispatch-only interface: its events arrive through Invoke and need
    // no methods of their own.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID_DWebBrowserEvents2)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&m_nRefs); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG n = ::InterlockedDecrement(&m_nRefs);
        if (n == 0) {
            delete this;
        }
        return static_cast<ULONG>(n);
    }
    // Reports no type information, which fits the refusals in GetTypeInfo and GetIDsOfNames. The
    // control fires its events by number and needs no names.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        if (pctinfo) {
            *pctinfo = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo) {
            *ppTInfo = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID, LCID, WORD,
                                     DISPPARAMS* pDispParams, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    LONG m_nRefs = 1;
    BrowserControlEngine* m_pEngine;
};

#pragma GCC diagnostic pop

class BrowserControlEngine final : public platform::web::IWebEngine {
public:
    BrowserControlEngine(::HWND parent, platform::web::IWebEngineEvents& events)
        : m_hParent(parent), m_mapper(events) {}
    BrowserControlEngine(const BrowserControlEngine&) = delete;
    BrowserControlEngine& operator=(const BrowserControlEngine&) = delete;
    ~BrowserControlEngine() override;

    // Must succeed before the engine is used. After a failure the object is only fit to be
    // destroyed, and the destructor copes with whatever part was built.
    bool Init(const port::RECT& bounds);

    bool Navigate(const std::wstring& address, const std::string& body,
                  const std::wstring& headers) override;
    void Refresh() override;
    void ReleasePage() override;
    void FocusPage() override;
    void SetSilent(bool bSilent) override;
    void SetAcceptDrops(bool bAccept) override;
    void SetScrollBarsHidden(bool bHidden) override;
    bool TranslateAccelerator(const port::MSG& message) override;
    void SetBounds(const port::RECT& bounds) override;
    void SetVisible(bool bVisible) override;

    // For the container and the sink.
    ::HWND Host() const { return m_hHost; }
    bool IsSilent() const { return m_bSilent; }
    bool AreScrollBarsHidden() const { return m_bScrollBarsHidden; }
    // Expects physical pixels relative to the host's client area, unlike SetBounds, which takes
    // the forms' logical pixels relative to the parent.
    void PlaceControl(const ::RECT& area);
    void OnEvent(DISPID id, const DISPPARAMS* params);

private:
    static LRESULT CALLBACK HostProc(::HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool MakeHost(const port::RECT& bounds);
    bool StartNavigation(const std::wstring& address, const std::string& body,
                         const std::wstring& headers);
    void HideScrollBarsOfPage();
    // Gives the top document as HTML, or false when there is none yet or the control shows
    // something that is not an HTML document.
    bool Document(Com<IHTMLDocument2>& document) const;

    ::HWND m_hParent;
    ::HWND m_hHost = nullptr;
    bool m_bOle = false;  // OleInitialize succeeded and is undone at the end
    // These two are raw pointers instead of Com members because giving them up takes two steps:
    // the link back is cut first, the reference released after that.
    Site* m_pSite = nullptr;
    EventSink* m_pSink = nullptr;
    Com<IOleObject> m_pObject;
    Com<IWebBrowser2> m_pBrowser;
    Com<IConnectionPoint> m_pEvents;
    // Has a meaning only while m_pEvents is set: the destructor takes a set connection point as
    // proof that Advise handed out this cookie.
    DWORD m_dwEventsCookie = 0;
    EventMapper m_mapper;
    // Kept here as well as in the mapper, because Site::ShowMessage asks the engine while the
    // mapper uses its copy for navigation errors.
    bool m_bSilent = false;
    bool m_bScrollBarsHidden = false;
    // The address of the page ReleasePage let go, loaded again by Refresh; empty otherwise.
    std::wstring m_strReleased;
    // A flag of its own, since an empty m_strReleased does not tell whether a page has been let
    // go.
    bool m_bReleased = false;
};

// Each cast selects the base whose method table matches the requested interface; the bases lie at
// different offsets, so handing out a bare this would call wrong methods. IUnknown is reached
// through IOleClientSite every time, which keeps the object's identity constant. The sink is not
// offered here, as it is a separate object.
HRESULT Site::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite)) {
        *ppv = static_cast<IOleClientSite*>(this);
    } else if (IsEqualIID(riid, IID_IOleWindow) || IsEqualIID(riid, IID_IOleInPlaceSite)) {
        *ppv = static_cast<IOleInPlaceSite*>(this);
    } else if (IsEqualIID(riid, IID_IOleInPlaceUIWindow) ||
               IsEqualIID(riid, IID_IOleInPlaceFrame)) {
        *ppv = static_cast<IOleInPlaceFrame*>(this);
    } else if (IsEqualIID(riid, IID_IDocHostUIHandler)) {
        *ppv = static_cast<IDocHostUIHandler*>(this);
    } else if (IsEqualIID(riid, __uuidof(IDocHostShowUI))) {  // (libuuid lacks its IID_)
        *ppv = static_cast<IDocHostShowUI*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // The caller owns one reference to the pointer it receives, and the unknown-interface branch
    // has returned before this point, so no count is left over.
    AddRef();
    return S_OK;
}

// Answers for the in-place site and for the frame alike, so the control takes the host window for
// both. Once the engine has detached there is no window and the call fails.
HRESULT Site::GetWindow(::HWND* phwnd) {
    if (!phwnd) {
        return E_POINTER;
    }
    *phwnd = m_pEngine ? m_pEngine->Host() : nullptr;
    return *phwnd ? S_OK : E_FAIL;
}

// Called during in-place activation to learn the frame and the area. The out-pointers are cleared
// before the first failure that follows the argument check, and no document window is offered,
// which tells the control that frame and document window are the same.
HRESULT Site::GetWindowContext(IOleInPlaceFrame** ppFrame, IOleInPlaceUIWindow** ppDoc,
                               LPRECT lprcPosRect, LPRECT lprcClipRect,
                               LPOLEINPLACEFRAMEINFO lpFrameInfo) {
    if (!ppFrame || !ppDoc || !lprcPosRect || !lprcClipRect || !lpFrameInfo) {
        return E_POINTER;
    }
    *ppDoc = nullptr;
    *ppFrame = nullptr;
    if (!m_pEngine) {
        return E_FAIL;
    }
    *ppFrame = static_cast<IOleInPlaceFrame*>(this);
    // The control releases the frame pointer it gets here, so it must be counted; without this the
    // site would be deleted while the engine still holds it.
    AddRef();
    ::GetClientRect(m_pEngine->Host(), lprcPosRect);
    *lprcClipRect = *lprcPosRect;
    lpFrameInfo->fMDIApp = FALSE;
    lpFrameInfo->hwndFrame = m_pEngine->Host();
    // No accelerator table is offered, so the count below is zero as well; keys reach the control
    // through TranslateAccelerator instead.
    lpFrameInfo->haccel = nullptr;
    lpFrameInfo->cAccelEntries = 0;
    return S_OK;
}

// The control asks for another rectangle and gets it unchanged. The interface expects the site to
// answer by calling SetObjectRects, which PlaceControl does.
HRESULT Site::OnPosRectChange(LPCRECT lprcPosRect) {
    if (m_pEngine && lprcPosRect) {
        m_pEngine->PlaceControl(*lprcPosRect);
    }
    return S_OK;
}

HRESULT Site::GetHostInfo(DOCHOSTUIINFO* pInfo) {
    if (!pInfo) {
        return E_POINTER;
    }
    // The skin frames the page: no borders of the control's own, no help menu, and themed form
    // controls. The caller has set the record's size.
    // DPI_AWARE: pages are zoomed by the screen's resolution, so they lay out as at 96 dpi in
    // the forms' logical area, as the skin around them.
    pInfo->dwFlags |= DOCHOSTUIFLAG_DISABLE_HELP_MENU | DOCHOSTUIFLAG_NO3DBORDER |
                      DOCHOSTUIFLAG_NO3DOUTERBORDER | DOCHOSTUIFLAG_THEME | DOCHOSTUIFLAG_DPI_AWARE;
    // This covers the moment at which the control asks. A document that is already up when the
    // setting changes is handled by HideScrollBarsOfPage.
    if (m_pEngine && m_pEngine->AreScrollBarsHidden()) {
        pInfo->dwFlags |= DOCHOSTUIFLAG_SCROLL_NO;
    }
    pInfo->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    pInfo->pchHostCss = nullptr;
    pInfo->pchHostNS = nullptr;
    return S_OK;
}

HRESULT Site::ShowMessage(::HWND, LPOLESTR, LPOLESTR, DWORD dwType, LPOLESTR, DWORD,
                          LRESULT* plResult) {
    if (!m_pEngine || !m_pEngine->IsSilent()) {
        return S_FALSE;  // the control shows it
    }
    // As if the player had dismissed it: alerts closed, questions refused.
    if (plResult) {
        // The low four bits hold the button set, the rest icons and options. A question with an
        // icon, MB_YESNO | MB_ICONQUESTION, is 0x24 and masks to 4, so it is answered with IDNO.
        // MB_OKCANCEL is 1, falls to the default and is answered with IDCANCEL.
        switch (dwType & MB_TYPEMASK) {
            case MB_OK:
                *plResult = IDOK;
                break;
            case MB_YESNO:
            case MB_YESNOCANCEL:
                *plResult = IDNO;
                break;
            default:
                *plResult = IDCANCEL;
                break;
        }
    }
    // S_OK tells the control that the host has shown the message, so the script goes on with the
    // result set above and no window appears.
    return S_OK;
}

HRESULT EventSink::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams,
                          VARIANT*, EXCEPINFO*, UINT*) {
    // After Detach an event is dropped, yet the call still reports success, so the control sees an
    // ordinary listener with nothing to say.
    if (m_pEngine) {
        m_pEngine->OnEvent(dispIdMember, pDispParams);
    }
    return S_OK;
}

// Runs inside the control's call, so the control waits for the answer. The steps are fixed: unpack
// the arguments, read the incoming cancel value, dispatch, then write the reply.
void BrowserControlEngine::OnEvent(DISPID id, const DISPPARAMS* params) {
    const EventArgs args(params);
    ControlEvent event;
    event.dispid = id;
    VARIANT_BOOL* cancel = nullptr;
    // Arguments by position, as DWebBrowserEvents2 declares them.
    switch (id) {
        case DISPID_BEFORENAVIGATE2:  // (pDisp, URL, Flags, TargetFrameName, PostData, Headers,
                                      // Cancel)
            event.frame = args.Frame(0);
            event.address = args.Text(1);
            cancel = args.CancelSlot(6);
            break;
        case DISPID_NAVIGATECOMPLETE2:  // (pDisp, URL)
        case DISPID_DOCUMENTCOMPLETE:
            event.frame = args.Frame(0);
            event.address = args.Text(1);
            break;
        case DISPID_NAVIGATEERROR:  // (pDisp, URL, Frame, StatusCode, Cancel)
            event.frame = args.Frame(0);
            event.address = args.Text(1);
            // Index 2 is the target frame's name, which the mapper does not use; it tells frames
            // apart by the object in argument 0.
            event.status = args.Number(3);
            cancel = args.CancelSlot(4);
            break;
        case DISPID_NEWWINDOW3:  // (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl)
            cancel = args.CancelSlot(1);
            // NWMF_USERINITED (shobjidl.h): the window comes from the user's own action.
            event.bUserInitiated = (static_cast<uint32_t>(args.Number(2)) & 0x2u) != 0;
            event.address = args.Text(4);
            break;
        // Carries no address, so it normally passes without a reply and the question is put at
        // NewWindow3. It is still unpacked because a muted mapper refuses it, and that needs the
        // slot.
        case DISPID_NEWWINDOW2:  // (ppDisp, Cancel)
            cancel = args.CancelSlot(1);
            break;
        case DISPID_TITLECHANGE:  // (Text)
            event.title = args.Text(0);
            break;
        case DISPID_WINDOWCLOSING:  // (IsChildWindow, Cancel)
            cancel = args.CancelSlot(1);
            break;
        case DISPID_FILEDOWNLOAD:  // (ActiveDocument, Cancel)
            event.bActiveDocument = args.Flag(0);
            cancel = args.CancelSlot(1);
            break;
        default:
            // Events outside the list above end here and never reach the mapper.
            return;
    }
    // The incoming value is handed on as the starting point, so a listener that does nothing
    // leaves the control's own decision standing.
    event.bCancel = cancel && *cancel != VARIANT_FALSE;
    const EventReply reply = m_mapper.Dispatch(event);
    // Both halves are needed: the mapper leaves some events undecided, and an event may have come
    // without a usable slot.
    if (reply.bHasCancel && cancel) {
        *cancel = reply.bCancel ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // A new document brings its own styles, so the bars must be hidden again for it. This runs
    // after the dispatch and also for the completion of an inner frame, where repeating it on the
    // top document changes nothing.
    if (id == DISPID_DOCUMENTCOMPLETE && m_bScrollBarsHidden) {
        HideScrollBarsOfPage();
    }
}

// The engine pointer is stored as the last step of Init and cleared as the first step of the
// destructor. Messages sent while the window is being created or destroyed therefore find null and
// touch no half-built engine.
LRESULT CALLBACK BrowserControlEngine::HostProc(::HWND hwnd, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    auto* engine =
        reinterpret_cast<BrowserControlEngine*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
        case WM_SIZE:
            if (engine) {
                // WM_SIZE carries the new client width in the low word and the height in the high
                // word, so the area starts at 0,0 and fills the host.
                const ::RECT area{0, 0, LOWORD(lParam), HIWORD(lParam)};
                engine->PlaceControl(area);
            }
            return 0;
        case WM_SETFOCUS:
            if (engine) {
                // The host has nothing to focus itself, so keyboard focus given to it is passed to
                // the page inside.
                engine->FocusPage();
            }
            return 0;
        default:
            return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

bool BrowserControlEngine::MakeHost(const port::RECT& bounds) {
    // The class is registered once per process, on the first call, and shared by later engines. A
    // failed registration is remembered too, as the zero atom stays in the static.
    static const ATOM hostClass = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = HostProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        wc.hbrBackground = ::CreateSolidBrush(kNight);
        wc.lpszClassName = kHostClass;
        return ::RegisterClassExW(&wc);
    }();
    if (hostClass == 0 || !m_hParent) {
        return false;
    }
    // The bounds are the forms' logical pixels; the host lives in the parent's physical ones.
    const uint32_t resolution = WindowDpi(m_hParent);
    // The width and height are clamped at zero before scaling: left 50 and right 30 would give -20
    // and become 0. The window is created visible, and WS_CLIPCHILDREN keeps its dark background
    // from being painted over the control.
    m_hHost = ::CreateWindowExW(
        0, kHostClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
        dpi::ToPhysical(bounds.left, resolution), dpi::ToPhysical(bounds.top, resolution),
        dpi::ToPhysical(std::max(0, bounds.right - bounds.left), resolution),
        dpi::ToPhysical(std::max(0, bounds.bottom - bounds.top), resolution), m_hParent, nullptr,
        ::GetModuleHandleW(nullptr), nullptr);
    return m_hHost != nullptr;
}

// The order matters, because each step leans on the one before. A false return leaves the parts
// made so far in their members for the destructor to undo.
bool BrowserControlEngine::Init(const port::RECT& bounds) {
    const HRESULT ole = ::OleInitialize(nullptr);
    if (FAILED(ole)) {
        return false;  // not a single-threaded apartment: the control cannot live here
    }
    // S_FALSE, for a thread where OLE was already started, is a success as well and also needs its
    // matching OleUninitialize. The flag is therefore set for either result.
    m_bOle = true;
    if (!MakeHost(bounds)) {
        return false;
    }
    m_pSite = new Site(this);
    m_pSink = new EventSink(this);
    if (FAILED(::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  m_pObject.OutVoid())) ||
        !m_pObject) {
        return false;
    }
    // The site has to be in place before activation, as that is when the control asks it for its
    // window, its area and its host flags.
    if (FAILED(m_pObject->SetClientSite(static_cast<IOleClientSite*>(m_pSite)))) {
        return false;
    }
    ::OleSetContainedObject(m_pObject.Get(), TRUE);
    if (FAILED(m_pObject->QueryInterface(IID_IWebBrowser2, m_pBrowser.OutVoid())) || !m_pBrowser) {
        return false;
    }
    // Set before the sink is connected. Without the top identity the mapper would give the first
    // page an inner frame's id, starting with 2, and not treat its events as the top frame's.
    m_mapper.SetTopFrame(IdentityOf(m_pBrowser.Get()));
    // The events before the first page: the sink is connected before the control shows one.
    Com<IConnectionPointContainer> points;
    if (FAILED(m_pBrowser->QueryInterface(IID_IConnectionPointContainer, points.OutVoid())) ||
        !points || FAILED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, m_pEvents.Out())) ||
        !m_pEvents || FAILED(m_pEvents->Advise(m_pSink, &m_dwEventsCookie))) {
        // FindConnectionPoint may have succeeded before Advise failed. Dropping the pointer keeps
        // the destructor from calling Unadvise with a cookie that was never given out.
        m_pEvents.Reset();
        return false;
    }
    ::RECT area{};
    ::GetClientRect(m_hHost, &area);
    // The control calls back into Site during this verb, so host window and site must both exist
    // by now. The client area is passed here because the host's first WM_SIZE came before there
    // was a control to place.
    if (FAILED(m_pObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr,
                                 static_cast<IOleClientSite*>(m_pSite), 0, m_hHost, &area))) {
        return false;
    }
    ::SetWindowLongPtrW(m_hHost, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

// Also runs after an Init that failed halfway, so each part is tested before it is undone. The
// incoming paths are closed first, then the control is shut down, and the window and OLE go last.
BrowserControlEngine::~BrowserControlEngine() {
    if (m_hHost) {
        ::SetWindowLongPtrW(m_hHost, GWLP_USERDATA, 0);
    }
    if (m_pEvents) {
        // The sink is disconnected before Stop and Close, so that the events these may cause do
        // not reach a listener whose engine is being destroyed.
        m_pEvents->Unadvise(m_dwEventsCookie);
        m_pEvents.Reset();
    }
    if (m_pSink) {
        m_pSink->Detach();
    }
    if (m_pBrowser) {
        m_pBrowser->Stop();
    }
    if (m_pObject) {
        Com<IOleInPlaceObject> inPlace;
        if (SUCCEEDED(m_pObject->QueryInterface(IID_IOleInPlaceObject, inPlace.OutVoid())) &&
            inPlace) {
            // The control leaves the host window while that window still exists; destroying it
            // first would pull the control's own windows away beneath it.
            inPlace->InPlaceDeactivate();
        }
        m_pObject->Close(OLECLOSE_NOSAVE);
        // Makes the control drop its reference to the site, which otherwise would form a circle
        // between the two.
        m_pObject->SetClientSite(nullptr);
    }
    // The Com members would release their objects only after this body has ended, that is, after
    // OleUninitialize. They are emptied by hand so that the control goes while OLE is still
    // running.
    m_pBrowser.Reset();
    m_pObject.Reset();
    if (m_pSite) {
        // Detaching comes before releasing, as this Release need not be the last one and the
        // control could otherwise call on with a dead engine pointer.
        m_pSite->Detach();
        m_pSite->Release();
    }
    if (m_pSink) {
        m_pSink->Release();
    }
    // Destroying the parent window destroys its children too, so the host may already be gone by
    // the time the engine is.
    if (m_hHost && ::IsWindow(m_hHost)) {
        ::DestroyWindow(m_hHost);
    }
    if (m_bOle) {
        ::OleUninitialize();
    }
}

void BrowserControlEngine::PlaceControl(const ::RECT& area) {
    if (!m_pObject) {
        return;
    }
    Com<IOleInPlaceObject> inPlace;
    // Position and clip rectangle are the same, so the control is shown whole within the area.
    // Before the control exists, or when it has no in-place interface, the call does nothing.
    if (SUCCEEDED(m_pObject->QueryInterface(IID_IOleInPlaceObject, inPlace.OutVoid())) && inPlace) {
        inPlace->SetObjectRects(&area, &area);
    }
}

// Packs the request into variants and starts it. True means that the control accepted the
// navigation; how the load turns out is reported later through the events.
bool BrowserControlEngine::StartNavigation(const std::wstring& address, const std::string& body,
                                           const std::wstring& headers) {
    if (!m_pBrowser || address.empty()) {
        return false;
    }
    Bstr url(address);
    VARIANT vUrl;
    ::VariantInit(&vUrl);
    V_VT(&vUrl) = VT_BSTR;
    // The variant borrows the string and is never cleared, because clearing it would free what the
    // Bstr frees again. The Bstr must therefore stay in scope until Navigate2 has returned.
    V_BSTR(&vUrl) = url.Get();
    VARIANT vEmpty;
    ::VariantInit(&vEmpty);
    // An empty variant stands for an argument that was not given. Flags and target remain so,
    // which loads the address in this same view; an empty post argument makes it a GET request.
    VARIANT vFlags = vEmpty;
    VARIANT vTarget = vEmpty;
    VARIANT vPost = vEmpty;
    VARIANT vHeaders = vEmpty;
    SAFEARRAY* post = nullptr;
    if (!body.empty()) {
        // The body goes as it is: a one-dimensional array of exactly its bytes.
        post = ::SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(body.size()));
        if (!post) {
            return false;
        }
        void* bytes = nullptr;
        if (SUCCEEDED(::SafeArrayAccessData(post, &bytes))) {
            // The array has exactly as many elements as the body has bytes: for "a=1" these are
            // three, with no terminating zero that would be sent along.
            std::memcpy(bytes, body.data(), body.size());
            ::SafeArrayUnaccessData(post);
        }
        V_VT(&vPost) = VT_ARRAY | VT_UI1;
        V_ARRAY(&vPost) = post;
    }
    // Declared outside the branch so that the string lives until Navigate2 has been called; inside
    // the braces it would be freed while the variant still points to it.
    Bstr extra(headers);
    if (!headers.empty()) {
        V_VT(&vHeaders) = VT_BSTR;
        V_BSTR(&vHeaders) = extra.Get();
    }
    const HRESULT hr = m_pBrowser->Navigate2(&vUrl, &vFlags, &vTarget, &vPost, &vHeaders);
    if (post) {
        ::SafeArrayDestroy(post);
    }
    return SUCCEEDED(hr);
}

bool BrowserControlEngine::Navigate(const std::wstring& address, const std::string& body,
                                    const std::wstring& headers) {
    m_bReleased = false;
    m_strReleased.clear();
    // Sound is given back to the mapper before the load starts, since a mapper still muted would
    // refuse the before-navigate event. Late events of the blank page are still held back, as
    // Resume leaves the mapper's release-load mark alone.
    m_mapper.Resume();
    return StartNavigation(address, body, headers);
}

void BrowserControlEngine::Refresh() {
    if (!m_pBrowser) {
        return;
    }
    // Reloading the control now would reload the blank page, so the remembered address is
    // navigated to instead.
    if (m_bReleased) {
        // The page was let go: its address loads anew.
        const std::wstring address = m_strReleased;
        // The address was copied first because Navigate clears m_strReleased before it uses its
        // argument. A reference to the member would arrive empty and start nothing.
        Navigate(address, std::string(), std::wstring());
        return;
    }
    // Clears the mark of an earlier failure. With the mark left standing, the completion of a
    // successful reload would be swallowed as the end of the failed load.
    m_mapper.Reloading();
    m_pBrowser->Refresh();
}

void BrowserControlEngine::ReleasePage() {
    // A second call must not get through: the location would by then be the blank page, and it
    // would overwrite the address that Refresh needs.
    if (!m_pBrowser || m_bReleased) {
        return;
    }
    BSTR location = nullptr;
    if (SUCCEEDED(m_pBrowser->get_LocationURL(&location))) {
        m_strReleased = FromBstr(location);
    }
    ::SysFreeString(location);
    // The page runs in this process: a blank page in its place gives its memory back. Nothing
    // of that load is reported.
    m_bReleased = true;
    // The mapper is muted before the blank load starts, as its before-navigate event may come from
    // within the call itself.
    m_mapper.Release();
    StartNavigation(L"about:blank", std::string(), std::wstring());
}

bool BrowserControlEngine::Document(Com<IHTMLDocument2>& document) const {
    if (!m_pBrowser) {
        return false;
    }
    Com<IDispatch> dispatch;
    if (FAILED(m_pBrowser->get_Document(dispatch.Out())) || !dispatch) {
        return false;
    }
    return SUCCEEDED(dispatch->QueryInterface(IID_IHTMLDocument2, document.OutVoid())) && document;
}

// Focuses the page's window object through the document. Without an HTML document the request is
// dropped and not remembered.
void BrowserControlEngine::FocusPage() {
    Com<IHTMLDocument2> document;
    if (!Document(document)) {
        return;
    }
    Com<IHTMLWindow2> window;
    if (SUCCEEDED(document->get_parentWindow(window.Out())) && window) {
        window->focus();
    }
}

// Silence has three takers: the site answers script messages, the mapper refuses the control's
// error pages, and the control holds back its own dialogs.
void BrowserControlEngine::SetSilent(bool bSilent) {
    m_bSilent = bSilent;
    m_mapper.SetSilent(bSilent);
    if (m_pBrowser) {
        m_pBrowser->put_Silent(bSilent ? VARIANT_TRUE : VARIANT_FALSE);
    }
}

void BrowserControlEngine::SetAcceptDrops(bool bAccept) {
    if (m_pBrowser) {
        m_pBrowser->put_RegisterAsDropTarget(bAccept ? VARIANT_TRUE : VARIANT_FALSE);
    }
}

// Hiding acts on the current page at once, and OnEvent repeats it for later ones. Passing false
// ends the repetition but does not restore a page whose style was already set.
void BrowserControlEngine::SetScrollBarsHidden(bool bHidden) {
    m_bScrollBarsHidden = bHidden;
    if (bHidden) {
        HideScrollBarsOfPage();
    }
}

// Works on the top document's body and its root element, because the document mode decides which
// of them owns the page's scroll bars. A step whose interface is missing is skipped, and the rest
// still runs.
void BrowserControlEngine::HideScrollBarsOfPage() {
    Com<IHTMLDocument2> document;
    if (!Document(document)) {
        return;
    }
    const Bstr hidden(L"hidden");
    Com<IHTMLElement> body;
    if (SUCCEEDED(document->get_body(body.Out())) && body) {
        // The old documents' switch and, for documents in a standards mode, the style.
        Com<IHTMLBodyElement> bodyElement;
        // A frameset page returns its frameset as the body, which has no such interface, so the
        // scroll switch is left out there.
        if (SUCCEEDED(body->QueryInterface(IID_IHTMLBodyElement, bodyElement.OutVoid())) &&
            bodyElement) {
            const Bstr no(L"no");
            bodyElement->put_scroll(no.Get());
        }
        Com<IHTMLStyle> style;
        if (SUCCEEDED(body->get_style(style.Out())) && style) {
            style->put_overflow(hidden.Get());
        }
    }
    Com<IHTMLDocument3> document3;
    Com<IHTMLElement> root;
    if (SUCCEEDED(document->QueryInterface(IID_IHTMLDocument3, document3.OutVoid())) && document3 &&
        SUCCEEDED(document3->get_documentElement(root.Out())) && root) {
        Com<IHTMLStyle> style;
        if (SUCCEEDED(root->get_style(style.Out())) && style) {
            style->put_overflow(hidden.Get());
        }
    }
}

// Offers a message to the control before the program's loop dispatches it. True means the control
// has used it and the caller must not dispatch it again.
bool BrowserControlEngine::TranslateAccelerator(const port::MSG& message) {
    if (!m_pBrowser || !m_hHost) {
        return false;
    }
    const bool bKeyboard = message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST;
    const bool bMouse = message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST;
    if (!bKeyboard && !bMouse) {
        return false;
    }
    // Only what is aimed at the control's windows: they all live inside the host.
    const ::HWND target = ToSystem(message.hwnd);
    // Without this test the control could take keys typed into another control of the surrounding
    // form.
    if (!target || (target != m_hHost && !::IsChild(m_hHost, target))) {
        return false;
    }
    Com<IOleInPlaceActiveObject> active;
    if (FAILED(m_pBrowser->QueryInterface(IID_IOleInPlaceActiveObject, active.OutVoid())) ||
        !active) {
        return false;
    }
    ::MSG system = ToSystem(message);
    // Compared with S_OK and not tested with SUCCEEDED, as S_FALSE is also a success code but says
    // the message was not used. For keys the control may ask Site::TranslateAccelerator in turn,
    // and a swallowed browser command counts as used.
    return active->TranslateAccelerator(&system) == S_OK;
}

void BrowserControlEngine::SetBounds(const port::RECT& bounds) {
    if (!m_hHost) {
        return;
    }
    // The resolution is read anew on each call, so bounds set after the parent moved to another
    // screen are scaled for that screen.
    const uint32_t resolution = WindowDpi(m_hParent);
    const int width = dpi::ToPhysical(std::max(0, bounds.right - bounds.left), resolution);
    const int height = dpi::ToPhysical(std::max(0, bounds.bottom - bounds.top), resolution);
    // WM_SIZE places the control in the host.
    ::MoveWindow(m_hHost, dpi::ToPhysical(bounds.left, resolution),
                 dpi::ToPhysical(bounds.top, resolution), width, height, TRUE);
}

// Acts on the host window, and the control's windows inside it follow, since children of a hidden
// window are not shown.
void BrowserControlEngine::SetVisible(bool bVisible) {
    if (m_hHost) {
        ::ShowWindow(m_hHost, bVisible ? SW_SHOW : SW_HIDE);
    }
}

}  // namespace

// Returns a ready engine or null. When Init fails, the unique pointer destroys the engine on the
// way out, which undoes the steps that had succeeded.
std::unique_ptr<platform::web::IWebEngine> CreateBrowserControlEngine(
    port::HWND parent, const port::RECT& bounds, platform::web::IWebEngineEvents& events) {
    auto engine = std::make_unique<BrowserControlEngine>(ToSystem(parent), events);
    if (!engine->Init(bounds)) {
        return nullptr;
    }
    return engine;
}

}  // namespace platform::win32::web
