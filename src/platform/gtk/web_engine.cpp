// The web engine on WebKitGTK: one WebKitWebView per engine, placed in the GtkFixed of its
// parent window, reporting its signals to the engine's listener and carrying out the
// listener's decisions.
#include <webkit2/webkit2.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "platform/gtk/gtk_hosts.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/web_keys.h"
#include "platform/gtk/window_scale.h"
#include "platform/web.h"
#include "util/load_watch.h"
#include "util/text.h"

namespace platform::web {
namespace {

using gtkbackend::web::IsBrowserCommand;
using gtkbackend::web::IsReloadKey;
using gtkbackend::web::KeyMessage;
using gtkbackend::web::KeyMessageOf;
using gtkbackend::web::MouseKeysOf;
using gtkbackend::web::UnshiftedKeyval;
namespace fit = platform::gtk::fit;

int64_t MonotonicMs() {
    return g_get_monotonic_time() / 1000;
}

// Tells the engine when a committed page has painted: two animation frames after its document
// is parsed, the first frame with the page in it has been drawn. WebKitGTK offers no signal for
// it, and until then a view shows nothing of its own (black, or what lies beneath).
constexpr char kPaintedChannel[] = "briselPainted";
constexpr char kPaintedScript[] =
    "(function () {"
    "  var told = function () {"
    "    requestAnimationFrame(function () { requestAnimationFrame(function () {"
    "      try { window.webkit.messageHandlers.briselPainted.postMessage(1); } catch (e) {}"
    "    }); });"
    "  };"
    "  if (document.readyState === 'loading') {"
    "    document.addEventListener('DOMContentLoaded', told, { once: true });"
    "  } else { told(); }"
    "})();";
// The page's picture reaches the window a little after the page drew it.
constexpr guint kShowAfterPaintMs = 100;
// A committed page that never says it painted (scripts that stall, a document that never ends
// parsing) is shown at its load's end, or at the latest this long after its commit.
constexpr guint kPaintWaitMs = 8000;
// Where a committed view waits for its page's first picture: in its parent, far outside it,
// still mapped and of its size so that the page renders.
constexpr int kParkedAt = -30000;

// The top document shows no scroll bars and does not scroll by the user; scripts still can.
constexpr char kNoScrollSheet[] = "html, body { overflow: hidden !important; }";

bool IsAbort(const GError* error) {
    if (!error) {
        return false;
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        return error->code == WEBKIT_NETWORK_ERROR_CANCELLED;
    }
    if (error->domain == WEBKIT_POLICY_ERROR) {
        return error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE ||
               error->code == WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE;
    }
    if (error->domain == WEBKIT_PLUGIN_ERROR) {
        return error->code == WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD;
    }
    if (error->domain == WEBKIT_DOWNLOAD_ERROR) {
        return error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
    }
    return false;
}

std::wstring Wide(const char* text) {
    return text ? Utf8ToWide(text) : std::wstring();
}

// A response that would be saved rather than shown.
bool IsAttachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!headers) {
        return false;
    }
    char* disposition = nullptr;
    const bool bParsed =
        soup_message_headers_get_content_disposition(headers, &disposition, nullptr) != FALSE;
    const bool bAttachment =
        bParsed && disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return bAttachment;
}

// "Name: value" lines ended by CRLF (a last line may lack it).
void AppendHeaderLines(SoupMessageHeaders* target, const std::string& lines) {
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find("\r\n", start);
        if (end == std::string::npos) {
            end = lines.size();
        }
        const std::string line = lines.substr(start, end - start);
        start = end + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) {
            continue;
        }
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        soup_message_headers_append(target, line.substr(0, colon).c_str(), value.c_str());
    }
}

std::string HtmlAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A page that posts the form-encoded body to address as soon as it is parsed: a WebKit
// request cannot carry a body of its own.
std::string PostingPage(const std::string& address, const std::string& body) {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
        "<form method=\"post\" accept-charset=\"utf-8\" action=\"" +
        HtmlAttribute(address) + "\">";
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        const std::string pair = body.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) {
            continue;
        }
        const size_t equals = pair.find('=');
        const std::string name = UrlDecode(pair.substr(0, equals));
        const std::string value =
            equals == std::string::npos ? std::string() : UrlDecode(pair.substr(equals + 1));
        page += "<input type=\"hidden\" name=\"" + HtmlAttribute(name) + "\" value=\"" +
                HtmlAttribute(value) + "\">";
    }
    page += "</form><script>document.forms[0].submit();</script></body></html>";
    return page;
}

class WebKitEngine final : public IWebEngine {
public:
    WebKitEngine(HWND parent, IWebEngineEvents& events) : m_hParent(parent), m_events(events) {}
    WebKitEngine(const WebKitEngine&) = delete;
    WebKitEngine& operator=(const WebKitEngine&) = delete;
    ~WebKitEngine() override;

    bool Init(const RECT& bounds);

    bool Navigate(const std::wstring& address, const std::string& body,
                  const std::wstring& headers) override;
    void Refresh() override;
    void ReleasePage() override;
    void FocusPage() override;
    void SetSilent(bool bSilent) override { m_bSilent = bSilent; }
    void SetAcceptDrops(bool bAccept) override;
    void SetScrollBarsHidden(bool bHidden) override;
    bool TranslateAccelerator(const MSG& message) override;
    void SetBounds(const RECT& bounds) override;
    void SetVisible(bool bVisible) override;

private:
    // Offers a message to the loop's filter; the result tells whether the view should still
    // get the event. bRouted: the filter handed the key to the view's accelerator translation.
    bool OfferKey(const MSG& message, bool bCommand, bool& bRouted);
    bool OfferMouse(MSG& message);
    bool Offer(const MSG& message, bool& bRouted);
    LPARAM ClientPoint(double x, double y) const;
    void Detach();

    static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer);
    static GtkWidget* OnCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static void OnTitle(GObject*, GParamSpec*, gpointer);
    static void OnLoadProgress(GObject*, GParamSpec*, gpointer);
    static void OnPainted(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);
    static gboolean ShowPainted(gpointer);
    // The view waits for its page's first picture (parked), or stands at its bounds.
    void Park(bool bParked);
    void CancelPaintWait();
    static gboolean CheckStall(gpointer);
    void WatchLoad();
    static void OnProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static gboolean ReportPageGone(gpointer);
    static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean OnPermission(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean OnAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer);
    static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer);
    static gboolean OnKey(GtkWidget*, GdkEventKey*, gpointer);
    static gboolean OnButton(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion*, gpointer);
    static gboolean OnScroll(GtkWidget*, GdkEventScroll*, gpointer);
    static void OnDestroy(GtkWidget*, gpointer);

    HWND m_hParent;
    IWebEngineEvents& m_events;
    WebKitWebView* m_pView = nullptr;  // our own reference; null once the widget is destroyed
    GtkWidget* m_pContainer = nullptr;
    // The view's own frame in the container, a fixed with a window of its own that the view
    // fills from (0, 0). WebKit adds the view's place in its parent window to the caret
    // rectangle it gives the input method, which takes that rectangle as relative to the
    // view's own window: in the frame that place is (0, 0), so the candidate list opens at
    // the caret wherever the view stands in its window.
    GtkWidget* m_pFrame = nullptr;
    WebKitUserContentManager* m_pContent = nullptr;
    WebKitUserStyleSheet* m_pNoScroll = nullptr;
    GtkTargetList* m_pDropTargets = nullptr;  // WebKit's drop targets while drops are refused
    bool m_bSilent = false;
    bool m_bScrollBarsHidden = false;
    bool m_bLoadFailed = false;
    // The load being watched until it commits, and the source that looks at it once a second.
    CLoadWatch m_loadWatch;
    guint m_nStallSource = 0;
    // The watched load was given up: its cancellation is reported as the failure it is.
    bool m_bGaveUp = false;
    // The bounds the owner asked for, and whether the view waits off them for a first picture.
    RECT m_bounds{0, 0, 0, 0};
    bool m_bParked = false;
    guint m_nPaintSource = 0;
    // The idle source that reports a lost page once the engine's signal is over, or 0.
    guint m_nPageGoneSource = 0;
    // A new window the listener let open at NEW_WINDOW_ACTION, so that `create` does not ask
    // again for it.
    std::string m_strAllowedWindow;
    // The message being offered to the filter and whether the filter routed it to us.
    const MSG* m_pOffered = nullptr;
    bool m_bRouted = false;
    // Key events let through and not yet seen again: WebKit hands the keys the page left alone
    // back to GTK, which delivers them to the view a second time, possibly after later keys.
    struct KeySeen {
        GdkEventType type = GDK_NOTHING;
        guint32 time = 0;
        guint16 keycode = 0;
        bool bRouted = false;  // handed to the accelerator translation by the filter
    };
    KeySeen m_keysSeen[16];
    size_t m_nNextKeySeen = 0;
    // Whether the event is one let through before; bRouted tells whether it was routed.
    bool TakeSeenKey(const GdkEventKey& event, bool& bRouted);
    void RememberKey(const GdkEventKey& event, bool bRouted);
};

GtkWidget* OpenOwnWindow(WebKitWebView* related) {
    GtkWidget* view = webkit_web_view_new_with_related_view(related);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect_swapped(view, "ready-to-show", G_CALLBACK(gtk_widget_show_all), window);
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    return view;
}

// The zoom level that lays pages out at 96 dots per inch, as the skin around them is drawn,
// whatever font resolution the screen has (the screen's scale is not part of it).
double ZoomForFontResolution() {
    GdkScreen* screen = gdk_screen_get_default();
    const double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
    return dpi >= 24 && dpi <= 960 ? 96.0 / dpi : 1.0;
}

bool WebKitEngine::Init(const RECT& bounds) {
    const gtkbackend::Hooks& hooks = gtkbackend::GetHooks();
    GtkWidget* container = hooks.childContainer ? hooks.childContainer(m_hParent) : nullptr;
    if (!container || !GTK_IS_FIXED(container)) {
        return false;
    }
    m_pContainer = container;
    m_pContent = webkit_user_content_manager_new();
    m_pNoScroll = webkit_user_style_sheet_new(kNoScrollSheet, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                              WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    WebKitUserScript* painted =
        webkit_user_script_new(kPaintedScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_pContent, painted);
    webkit_user_script_unref(painted);
    webkit_user_content_manager_register_script_message_handler(m_pContent, kPaintedChannel);
    g_signal_connect(m_pContent,
                     (std::string("script-message-received::") + kPaintedChannel).c_str(),
                     G_CALLBACK(OnPainted), this);
    // Pages may open windows without a click: every request reaches the listener, which
    // decides.
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "javascript-can-open-windows-automatically", TRUE, "enable-developer-extras", FALSE,
        "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
    GtkWidget* widget = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", gtkbackend::web::SharedContext(),
                     "user-content-manager", m_pContent, "settings", settings, nullptr));
    g_object_unref(settings);
    m_pView = WEBKIT_WEB_VIEW(g_object_ref_sink(widget));
    // Until a page paints, the view shows the deep night of the skin rather than white (or the
    // login window's key colour, which the window never cuts out under a view).
    const GdkRGBA night = {0.05, 0.047, 0.09, 1.0};
    webkit_web_view_set_background_color(m_pView, &night);
    // The skin frames pages in areas of fixed pixel sizes where nothing scrolls; WebKit zooms
    // pages with the font resolution (GDK_DPI_SCALE, Xft.dpi), so they would outgrow them.
    // Windows drawn smaller to fit the screen have their pages zoomed as much, so that a page
    // lays out at its logical size.
    webkit_web_view_set_zoom_level(m_pView, ZoomForFontResolution() * fit::Factor());

    m_pFrame = gtk_fixed_new();
    gtk_widget_set_has_window(m_pFrame, TRUE);
    gtk_fixed_put(GTK_FIXED(m_pFrame), widget, 0, 0);
    // Nothing has been drawn yet: the view waits off its place until its first page has.
    m_bParked = true;
    gtk_fixed_put(GTK_FIXED(container), m_pFrame, kParkedAt, kParkedAt);
    SetBounds(bounds);
    gtk_widget_show(widget);
    gtk_widget_show(m_pFrame);

    g_signal_connect(widget, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(widget, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(widget, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(widget, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(widget, "notify::title", G_CALLBACK(OnTitle), this);
    g_signal_connect(widget, "notify::estimated-load-progress", G_CALLBACK(OnLoadProgress), this);
    g_signal_connect(widget, "web-process-terminated", G_CALLBACK(OnProcessTerminated), this);
    g_signal_connect(widget, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(widget, "permission-request", G_CALLBACK(OnPermission), this);
    g_signal_connect(widget, "authenticate", G_CALLBACK(OnAuthenticate), this);
    g_signal_connect(widget, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(widget, "key-release-event", G_CALLBACK(OnKey), this);
    g_signal_connect(widget, "button-press-event", G_CALLBACK(OnButton), this);
    g_signal_connect(widget, "button-release-event", G_CALLBACK(OnButton), this);
    g_signal_connect(widget, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(widget, "scroll-event", G_CALLBACK(OnScroll), this);
    g_signal_connect(widget, "destroy", G_CALLBACK(OnDestroy), this);
    return true;
}

WebKitEngine::~WebKitEngine() {
    if (m_nPageGoneSource != 0) {
        g_source_remove(m_nPageGoneSource);
    }
    if (m_nStallSource != 0) {
        g_source_remove(m_nStallSource);
    }
    CancelPaintWait();
    if (m_pContent) {
        g_signal_handlers_disconnect_by_data(m_pContent, this);
    }
    if (m_pView) {
        GtkWidget* widget = GTK_WIDGET(m_pView);
        Detach();
        gtk_widget_destroy(widget);
        g_object_unref(widget);
        // While the view is there, so is its frame: the parent window takes both with it.
        gtk_widget_destroy(m_pFrame);
    }
    if (m_pDropTargets) {
        gtk_target_list_unref(m_pDropTargets);
    }
    if (m_pNoScroll) {
        webkit_user_style_sheet_unref(m_pNoScroll);
    }
    if (m_pContent) {
        g_object_unref(m_pContent);
    }
}

void WebKitEngine::Detach() {
    g_signal_handlers_disconnect_by_data(m_pView, this);
}

void WebKitEngine::OnDestroy(GtkWidget* widget, gpointer self) {
    // The parent window went first: the engine outlives its widget and does nothing more.
    auto& engine = *static_cast<WebKitEngine*>(self);
    engine.Detach();
    engine.m_pView = nullptr;
    g_object_unref(widget);
}

bool WebKitEngine::Navigate(const std::wstring& address, const std::string& body,
                            const std::wstring& headers) {
    if (!m_pView || address.empty()) {
        return false;
    }
    const std::string uri = WideToUtf8(address);
    if (!body.empty()) {
        webkit_web_view_load_html(m_pView, PostingPage(uri, body).c_str(), "about:blank");
        return true;
    }
    WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
    if (SoupMessageHeaders* extra = webkit_uri_request_get_http_headers(request)) {
        AppendHeaderLines(extra, WideToUtf8(headers));
    }
    webkit_web_view_load_request(m_pView, request);
    g_object_unref(request);
    return true;
}

void WebKitEngine::Refresh() {
    if (m_pView) {
        webkit_web_view_reload(m_pView);
    }
}

void WebKitEngine::ReleasePage() {
    // WebKit starts a new web process for the next load; the network process, which holds
    // the cookies, is the context's and keeps running.
    if (m_pView) {
        webkit_web_view_terminate_web_process(m_pView);
    }
}

void WebKitEngine::FocusPage() {
    if (m_pView) {
        gtk_widget_grab_focus(GTK_WIDGET(m_pView));
    }
}

void WebKitEngine::SetAcceptDrops(bool bAccept) {
    if (!m_pView) {
        return;
    }
    GtkWidget* widget = GTK_WIDGET(m_pView);
    if (!bAccept && !m_pDropTargets) {
        GtkTargetList* targets = gtk_drag_dest_get_target_list(widget);
        m_pDropTargets = targets ? gtk_target_list_ref(targets) : gtk_target_list_new(nullptr, 0);
        gtk_drag_dest_unset(widget);
    } else if (bAccept && m_pDropTargets) {
        // As WebKit sets itself up: it answers every drag motion itself.
        gtk_drag_dest_set(widget, static_cast<GtkDestDefaults>(0), nullptr, 0,
                          static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE |
                                                     GDK_ACTION_LINK | GDK_ACTION_PRIVATE));
        gtk_drag_dest_set_target_list(widget, m_pDropTargets);
        gtk_target_list_unref(m_pDropTargets);
        m_pDropTargets = nullptr;
    }
}

void WebKitEngine::SetScrollBarsHidden(bool bHidden) {
    if (bHidden == m_bScrollBarsHidden) {
        return;
    }
    m_bScrollBarsHidden = bHidden;
    if (bHidden) {
        webkit_user_content_manager_add_style_sheet(m_pContent, m_pNoScroll);
    } else {
        webkit_user_content_manager_remove_style_sheet(m_pContent, m_pNoScroll);
    }
}

bool WebKitEngine::TranslateAccelerator(const MSG& message) {
    // The view has no window handle of its own (its messages carry its parent's), so only the
    // message it is offering right now is aimed at it. A key is then handled by WebKit as any
    // key is; mouse messages are never accelerators.
    if (!m_pOffered || message.hwnd != m_pOffered->hwnd || message.message != m_pOffered->message ||
        message.wParam != m_pOffered->wParam) {
        return false;
    }
    if (message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
        return false;
    }
    m_bRouted = true;
    return true;
}

void WebKitEngine::SetBounds(const RECT& bounds) {
    m_bounds = bounds;
    if (!m_pView) {
        return;
    }
    GtkWidget* widget = GTK_WIDGET(m_pView);
    // The frame stands at the window pixels of its logical bounds.
    const RECT out = fit::OutEdges(bounds);
    if (gtk_widget_get_parent(m_pFrame) == m_pContainer) {
        gtk_fixed_move(GTK_FIXED(m_pContainer), m_pFrame, m_bParked ? kParkedAt : out.left,
                       m_bParked ? kParkedAt : out.top);
    }
    const int width = std::max(0, RectWidth(out));
    const int height = std::max(0, RectHeight(out));
    gtk_widget_set_size_request(m_pFrame, width, height);
    gtk_widget_set_size_request(widget, width, height);
}

void WebKitEngine::SetVisible(bool bVisible) {
    if (!m_pView) {
        return;
    }
    if (bVisible) {
        gtk_widget_show(m_pFrame);
    } else {
        gtk_widget_hide(m_pFrame);
    }
}

bool WebKitEngine::Offer(const MSG& message, bool& bRouted) {
    const gtkbackend::Hooks& hooks = gtkbackend::GetHooks();
    MSG copy = message;
    const MSG* previous = m_pOffered;
    m_pOffered = &copy;
    m_bRouted = false;
    const bool bHandled = hooks.preTranslate(copy);
    bRouted = m_bRouted;
    m_pOffered = previous;
    m_bRouted = false;
    return bHandled;
}

bool WebKitEngine::OfferKey(const MSG& message, bool bCommand, bool& bRouted) {
    bRouted = false;
    if (!gtkbackend::GetHooks().preTranslate) {
        bRouted = true;
        return true;
    }
    const bool bHandled = Offer(message, bRouted);
    if (bRouted) {
        return true;
    }
    if (bHandled) {
        return false;
    }
    // Not offered to the accelerator translation: the page still gets the key as an ordinary
    // key press, as the browser control does, but the browser's own commands stay off.
    return !bCommand;
}

bool WebKitEngine::OfferMouse(MSG& message) {
    if (!gtkbackend::GetHooks().preTranslate) {
        return true;
    }
    bool bRouted = false;
    return !Offer(message, bRouted);
}

LPARAM WebKitEngine::ClientPoint(double x, double y) const {
    int cx = static_cast<int>(x);
    int cy = static_cast<int>(y);
    if (m_pView && m_pContainer) {
        gtk_widget_translate_coordinates(GTK_WIDGET(m_pView), m_pContainer, cx, cy, &cx, &cy);
    }
    const POINT client = fit::In(POINT{cx, cy});
    return MAKELPARAM(client.x, client.y);
}

gboolean WebKitEngine::OnDecidePolicy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            if (webkit_navigation_action_is_redirect(action)) {
                webkit_policy_decision_use(decision);
                return TRUE;
            }
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            bool bCancel = false;
            engine.m_events.OnBeforeNavigate(Wide(uri), bCancel);
            if (bCancel) {
                webkit_policy_decision_ignore(decision);
            } else {
                webkit_policy_decision_use(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const std::string address = uri && *uri ? uri : "about:blank";
            bool bCancel = false;
            engine.m_events.OnNewWindow(
                {Utf8ToWide(address), webkit_navigation_action_is_user_gesture(action) != FALSE},
                bCancel);
            if (bCancel) {
                webkit_policy_decision_ignore(decision);
            } else {
                engine.m_strAllowedWindow = address;
                webkit_policy_decision_use(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            // What the view cannot show (a download) ends the navigation: reported as an abort.
            if (!webkit_response_policy_decision_is_mime_type_supported(response_decision) ||
                IsAttachment(webkit_response_policy_decision_get_response(response_decision))) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

GtkWidget* WebKitEngine::OnCreate(WebKitWebView* view, WebKitNavigationAction* action,
                                  gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string address = uri && *uri ? uri : "about:blank";
    if (!engine.m_strAllowedWindow.empty() && engine.m_strAllowedWindow == address) {
        engine.m_strAllowedWindow.clear();
        return OpenOwnWindow(view);
    }
    engine.m_strAllowedWindow.clear();
    bool bCancel = false;
    engine.m_events.OnNewWindow(
        {Utf8ToWide(address), webkit_navigation_action_is_user_gesture(action) != FALSE}, bCancel);
    return bCancel ? nullptr : OpenOwnWindow(view);
}

void WebKitEngine::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            engine.m_bLoadFailed = false;
            engine.m_bGaveUp = false;
            engine.WatchLoad();
            break;
        case WEBKIT_LOAD_REDIRECTED:
            engine.m_loadWatch.Progress(MonotonicMs());
            break;
        case WEBKIT_LOAD_COMMITTED:
            engine.m_loadWatch.Stop();
            // The new document has no picture yet: the view waits off its place until it has.
            engine.Park(true);
            engine.m_events.OnNavigateComplete(kMainFrame, Wide(webkit_web_view_get_uri(view)));
            break;
        case WEBKIT_LOAD_FINISHED:
            engine.m_loadWatch.Stop();
            // A failed load drew nothing new: the view stays where it waits.
            if (engine.m_bParked && !engine.m_bLoadFailed) {
                engine.CancelPaintWait();
                engine.m_nPaintSource = g_timeout_add(kShowAfterPaintMs, ShowPainted, self);
            }
            if (!engine.m_bLoadFailed) {
                engine.m_events.OnDocumentComplete(kMainFrame, Wide(webkit_web_view_get_uri(view)));
            }
            engine.m_bLoadFailed = false;
            break;
        default:
            break;
    }
}

gboolean WebKitEngine::OnLoadFailed(WebKitWebView* /*view*/, WebKitLoadEvent /*event*/, gchar* uri,
                                    GError* error, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    engine.m_bLoadFailed = true;
    engine.m_loadWatch.Stop();
    // A load given up for want of progress ends as cancelled, but for the listener it failed.
    const bool bGaveUp = engine.m_bGaveUp;
    engine.m_bGaveUp = false;
    bool bCancel = false;
    engine.m_events.OnNavigateError(
        Wide(uri), IsAbort(error) && !bGaveUp ? NavigateStatus::kAborted : NavigateStatus::kFailed,
        bCancel);
    return bCancel ? TRUE : FALSE;
}

void WebKitEngine::OnTitle(GObject* object, GParamSpec* /*property*/, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    engine.m_events.OnTitleChange(Wide(webkit_web_view_get_title(WEBKIT_WEB_VIEW(object))));
}

void WebKitEngine::Park(bool bParked) {
    CancelPaintWait();
    m_bParked = bParked;
    if (bParked) {
        m_nPaintSource = g_timeout_add(kPaintWaitMs, ShowPainted, this);
    }
    SetBounds(m_bounds);
}

void WebKitEngine::CancelPaintWait() {
    if (m_nPaintSource != 0) {
        g_source_remove(m_nPaintSource);
        m_nPaintSource = 0;
    }
}

void WebKitEngine::OnPainted(WebKitUserContentManager* /*manager*/,
                             WebKitJavascriptResult* /*result*/, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    if (!engine.m_bParked) {
        return;
    }
    engine.CancelPaintWait();
    engine.m_nPaintSource = g_timeout_add(kShowAfterPaintMs, ShowPainted, self);
}

gboolean WebKitEngine::ShowPainted(gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    engine.m_nPaintSource = 0;
    engine.m_bParked = false;
    engine.SetBounds(engine.m_bounds);
    return G_SOURCE_REMOVE;
}

void WebKitEngine::OnLoadProgress(GObject* /*object*/, GParamSpec* /*property*/, gpointer self) {
    static_cast<WebKitEngine*>(self)->m_loadWatch.Progress(MonotonicMs());
}

// A load that shows nothing yet and makes no progress is stopped (a dead route or a server
// that accepts and never answers would keep it for minutes); WebKit then reports it cancelled.
void WebKitEngine::WatchLoad() {
    m_loadWatch.Start(MonotonicMs());
    if (m_nStallSource == 0) {
        m_nStallSource = g_timeout_add_seconds(1, CheckStall, this);
    }
}

gboolean WebKitEngine::CheckStall(gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    if (!engine.m_loadWatch.Watching() || !engine.m_pView) {
        engine.m_nStallSource = 0;
        return G_SOURCE_REMOVE;
    }
    if (!engine.m_loadWatch.Expired(MonotonicMs())) {
        return G_SOURCE_CONTINUE;
    }
    engine.m_loadWatch.Stop();
    engine.m_bGaveUp = true;
    engine.m_nStallSource = 0;
    webkit_web_view_stop_loading(engine.m_pView);
    return G_SOURCE_REMOVE;
}

void WebKitEngine::OnProcessTerminated(WebKitWebView* /*view*/,
                                       WebKitWebProcessTerminationReason reason, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    // Our own ReleasePage is no loss. The report waits until WebKit is done with the
    // termination, so that the listener may reload the page straight away.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || engine.m_nPageGoneSource != 0) {
        return;
    }
    engine.m_bLoadFailed = false;
    engine.m_nPageGoneSource = g_idle_add(ReportPageGone, self);
}

gboolean WebKitEngine::ReportPageGone(gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    engine.m_nPageGoneSource = 0;
    if (engine.m_pView) {
        engine.m_events.OnPageGone();
    }
    return G_SOURCE_REMOVE;
}

gboolean WebKitEngine::OnScriptDialog(WebKitWebView* /*view*/, WebKitScriptDialog* dialog,
                                      gpointer self) {
    if (!static_cast<WebKitEngine*>(self)->m_bSilent) {
        return FALSE;
    }
    // As if the player had dismissed it: alerts closed, confirmations and prompts refused; a
    // page that asks before it is left is left.
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
        default:
            break;
    }
    return TRUE;
}

gboolean WebKitEngine::OnPermission(WebKitWebView* /*view*/, WebKitPermissionRequest* request,
                                    gpointer /*self*/) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean WebKitEngine::OnAuthenticate(WebKitWebView* /*view*/, WebKitAuthenticationRequest* request,
                                      gpointer self) {
    if (!static_cast<WebKitEngine*>(self)->m_bSilent) {
        return FALSE;
    }
    webkit_authentication_request_cancel(request);
    return TRUE;
}

gboolean WebKitEngine::OnContextMenu(WebKitWebView* /*view*/, WebKitContextMenu* /*menu*/,
                                     GdkEvent* /*event*/, WebKitHitTestResult* /*hit*/,
                                     gpointer /*self*/) {
    return TRUE;  // no context menu
}

gboolean WebKitEngine::OnKey(GtkWidget* /*widget*/, GdkEventKey* event, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    const auto state = static_cast<GdkModifierType>(event->state);
    const KeyMessage key = KeyMessageOf(event->type == GDK_KEY_PRESS, UnshiftedKeyval(*event),
                                        event->hardware_keycode, state);
    bool bWasRouted = false;
    if (engine.TakeSeenKey(*event, bWasRouted)) {
        // A key the page left alone. WebKit binds no reload key; the browser control reloads
        // on F5 that reaches its accelerator translation, so this view does for F5 that the
        // window's filter routed to it. The key still goes on: WebKit expects to see it again
        // before it takes the next one.
        if (bWasRouted && IsReloadKey(key)) {
            engine.Refresh();
        }
        return FALSE;  // on to the parents, as WebKit wants
    }
    MSG message;
    message.hwnd = engine.m_hParent;
    message.message = key.message;
    message.wParam = key.wParam;
    message.lParam = key.lParam;
    // Time and pointer position left for the loop to fill in, as for its own key messages.
    bool bRouted = false;
    if (!engine.OfferKey(message, IsBrowserCommand(key, state), bRouted)) {
        return TRUE;
    }
    engine.RememberKey(*event, bRouted);
    return FALSE;
}

bool WebKitEngine::TakeSeenKey(const GdkEventKey& event, bool& bRouted) {
    for (KeySeen& seen : m_keysSeen) {
        if (seen.type == event.type && seen.time == event.time &&
            seen.keycode == event.hardware_keycode) {
            bRouted = seen.bRouted;
            seen = KeySeen();
            return true;
        }
    }
    return false;
}

void WebKitEngine::RememberKey(const GdkEventKey& event, bool bRouted) {
    m_keysSeen[m_nNextKeySeen] = KeySeen{event.type, event.time, event.hardware_keycode, bRouted};
    m_nNextKeySeen = (m_nNextKeySeen + 1) % std::size(m_keysSeen);
}

gboolean WebKitEngine::OnButton(GtkWidget* /*widget*/, GdkEventButton* event, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    const bool bDouble = event->type == GDK_2BUTTON_PRESS;
    const bool bPress = event->type == GDK_BUTTON_PRESS || bDouble;
    if (!bPress && event->type != GDK_BUTTON_RELEASE) {
        return FALSE;
    }
    UINT first = 0;  // the button's down message; up and double click follow it
    WPARAM buttonKey = 0;
    switch (event->button) {
        case 1:
            first = WM_LBUTTONDOWN;
            buttonKey = MK_LBUTTON;
            break;
        case 2:
            first = WM_MBUTTONDOWN;
            buttonKey = 0x0010;
            break;
        case 3:
            first = WM_RBUTTONDOWN;
            buttonKey = MK_RBUTTON;
            break;
        default:
            return FALSE;
    }
    MSG message;
    message.hwnd = engine.m_hParent;
    message.message = bDouble ? first + 2 : (bPress ? first : first + 1);
    WPARAM keys = MouseKeysOf(static_cast<GdkModifierType>(event->state));
    // The state is the one before the event: a press adds its button, a release removes it.
    keys = bPress ? (keys | buttonKey) : (keys & ~buttonKey);
    message.wParam = keys;
    message.lParam = engine.ClientPoint(event->x, event->y);
    message.time = event->time;
    message.pt = fit::InPoint(event->x_root, event->y_root);
    return engine.OfferMouse(message) ? FALSE : TRUE;
}

gboolean WebKitEngine::OnMotion(GtkWidget* /*widget*/, GdkEventMotion* event, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    MSG message;
    message.hwnd = engine.m_hParent;
    message.message = WM_MOUSEMOVE;
    message.wParam = MouseKeysOf(static_cast<GdkModifierType>(event->state));
    message.lParam = engine.ClientPoint(event->x, event->y);
    message.time = event->time;
    message.pt = fit::InPoint(event->x_root, event->y_root);
    return engine.OfferMouse(message) ? FALSE : TRUE;
}

gboolean WebKitEngine::OnScroll(GtkWidget* /*widget*/, GdkEventScroll* event, gpointer self) {
    auto& engine = *static_cast<WebKitEngine*>(self);
    constexpr int kNotch = 120;
    int delta = 0;
    bool bHorizontal = false;
    switch (event->direction) {
        case GDK_SCROLL_UP:
            delta = kNotch;
            break;
        case GDK_SCROLL_DOWN:
            delta = -kNotch;
            break;
        case GDK_SCROLL_LEFT:
            delta = -kNotch;
            bHorizontal = true;
            break;
        case GDK_SCROLL_RIGHT:
            delta = kNotch;
            bHorizontal = true;
            break;
        case GDK_SCROLL_SMOOTH:
            bHorizontal = event->delta_y == 0 && event->delta_x != 0;
            delta =
                static_cast<int>(bHorizontal ? event->delta_x * kNotch : -event->delta_y * kNotch);
            break;
        default:
            return FALSE;
    }
    MSG message;
    message.hwnd = engine.m_hParent;
    message.message = bHorizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL;
    message.wParam = MAKEWPARAM(
        static_cast<int32_t>(MouseKeysOf(static_cast<GdkModifierType>(event->state))), delta);
    // Wheel messages carry the point on the screen.
    const POINT screen = fit::InPoint(event->x_root, event->y_root);
    message.lParam = MAKELPARAM(screen.x, screen.y);
    message.time = event->time;
    message.pt = screen;
    return engine.OfferMouse(message) ? FALSE : TRUE;
}

}  // namespace

std::unique_ptr<IWebEngine> CreateWebEngine(HWND parent, const RECT& bounds,
                                            IWebEngineEvents& events) {
    auto engine = std::make_unique<WebKitEngine>(parent, events);
    if (!engine->Init(bounds)) {
        return nullptr;
    }
    return engine;
}

}  // namespace platform::web
