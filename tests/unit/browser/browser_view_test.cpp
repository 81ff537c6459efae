// The browser view's policy, driven through a fake engine that records what the view asks of it
// and lets the test report engine events.
#include "browser/browser_view.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::web::FrameId;
using platform::web::kMainFrame;
using platform::web::kNoFrame;
using platform::web::NavigateStatus;

constexpr FrameId kInnerFrame = 7;

struct EngineLoad {
    std::wstring strAddress;
    std::string strBody;
    std::wstring strHeaders;
    bool operator==(const EngineLoad&) const = default;
};

// Kept outside the engine because the view takes ownership of the engine, while the tests read the
// log directly. bAcceptDrops and bScrollBarsHidden start with the opposite of what the attach test
// expects, so a view that leaves out either call fails there.
struct EngineLog {
    std::vector<EngineLoad> loads;
    bool bSilent = false;
    bool bAcceptDrops = true;
    bool bScrollBarsHidden = false;
    int nOffered = 0;
    int nReleases = 0;
};

// Keeps a reference to the log, so the log must outlive the engine; the fixture ensures this by
// declaring its log before its view.
class FakeEngine : public platform::web::IWebEngine {
public:
    explicit FakeEngine(EngineLog& log) : m_log(log) {}

    bool Navigate(const std::wstring& address, const std::string& body,
                  const std::wstring& headers) override {
        m_log.loads.push_back({address, body, headers});
        return m_bNavigateWorks;
    }
    void Refresh() override {}
    void ReleasePage() override { ++m_log.nReleases; }
    void FocusPage() override {}
    void SetSilent(bool bSilent) override { m_log.bSilent = bSilent; }
    void SetAcceptDrops(bool bAccept) override { m_log.bAcceptDrops = bAccept; }
    void SetScrollBarsHidden(bool bHidden) override { m_log.bScrollBarsHidden = bHidden; }
    // Takes the messages of its own window only, as a real engine tells its own input.
    bool TranslateAccelerator(const MSG& message) override {
        // Counted before the window is compared, which lets a test tell a message the view held
        // back (count 0) from one the engine was offered and turned down (count 1, result false).
        ++m_log.nOffered;
        return message.hwnd == OwnWindow();
    }
    void SetBounds(const RECT&) override {}
    void SetVisible(bool) override {}

    static HWND OwnWindow() {
        // The address of a static object is non-null and stays the same for the whole run, which
        // is all the comparison in TranslateAccelerator needs; no real window stands behind it.
        static int anchor;
        return reinterpret_cast<HWND>(&anchor);
    }

    bool m_bNavigateWorks = true;

private:
    EngineLog& m_log;
};

// One notification as the owner saw it, with the view's current address at that moment.
struct Note {
    unsigned nCode;
    std::wstring strCurrentUrl;
    bool operator==(const Note&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison of notes fails.
// Each wide character is narrowed on its own, which keeps ASCII addresses readable but not other
// text.
void PrintTo(const Note& note, std::ostream* os) {
    *os << "{" << note.nCode << ", \""
        << std::string(note.strCurrentUrl.begin(), note.strCurrentUrl.end()) << "\"}";
}

class Owner {
public:
    explicit Owner(CBrowserView& view) : m_view(view) {}
    void OnWebNotify(unsigned code, unsigned /*wparam*/, intptr_t lparam) {
        // WN_TITLE_CHANGE carries the title text in lparam, so it must not be read as a view; the
        // other codes must carry the view that fired.
        if (code != WN_TITLE_CHANGE) {
            EXPECT_EQ(BrowserViewFromLparam(lparam), &m_view);
        }
        // Recorded before react runs, so a note shows the view as the handler found it and not
        // what react then changed.
        notes.push_back({code, m_view.GetCurrentUrl()});
        if (react) {
            react(code, lparam);
        }
    }
    std::vector<Note> notes;
    std::function<void(unsigned, intptr_t)> react;

private:
    CBrowserView& m_view;
};

class BrowserViewTest : public ::testing::Test {
protected:
    BrowserViewTest() : owner(view) {
        auto engine = std::make_unique<FakeEngine>(log);
        pEngine = engine.get();
        EXPECT_TRUE(view.Attach(std::move(engine), L"about:blank"));
        view.SetClock([this] { return nowMs; });
        view.WebNotify().AddHandler(&owner, &Owner::OnWebNotify);
        view.m_bBlockNewWindows = true;
    }

    // Reports a before-navigate as the engine would; true when the view cancelled it.
    bool BeforeNavigate(const std::wstring& address) {
        bool bCancel = false;
        view.OnBeforeNavigate(address, bCancel);
        return bCancel;
    }

    bool NewWindow(const std::wstring& address, bool bUserGesture = false) {
        bool bCancel = false;
        view.OnNewWindow({address, bUserGesture}, bCancel);
        return bCancel;
    }

    int64_t nowMs = 1000000;
    EngineLog log;
    FakeEngine* pEngine = nullptr;
    CBrowserView view;
    Owner owner;
};

TEST_F(BrowserViewTest, AttachRefusesDropsHidesScrollBarsAndLoadsWithoutPending) {
    EXPECT_FALSE(log.bAcceptDrops);
    EXPECT_TRUE(log.bScrollBarsHidden);
    const std::vector<EngineLoad> loads = {{L"about:blank", "", L""}};
    EXPECT_EQ(log.loads, loads);
    EXPECT_FALSE(view.IsNavigatePending());
    EXPECT_EQ(view.GetCurrentUrl(), L"");
    // The first load is the engine's own, so its commit is no WN_NAVIGATE_COMPLETE.
    view.OnNavigateComplete(kMainFrame, L"http://p/start");
    EXPECT_TRUE(owner.notes.empty());
}

// Navigate without a body sends no headers; with one it adds the form content type. Until the load
// commits no frame is recorded, so TopFrame() is kNoFrame while the navigation is pending.
TEST_F(BrowserViewTest, NavigateRecordsTheAddressAndStartsTheLoad) {
    EXPECT_TRUE(view.Navigate(L"http://p/login", ""));
    EXPECT_EQ(view.GetCurrentUrl(), L"http://p/login");
    EXPECT_TRUE(view.IsNavigatePending());
    EXPECT_EQ(view.TopFrame(), kNoFrame);
    EXPECT_TRUE(log.bSilent);
    EXPECT_EQ(log.loads.back(), (EngineLoad{L"http://p/login", "", L""}));

    EXPECT_TRUE(view.Navigate(L"http://p/form", "a=1&b=2"));
    EXPECT_EQ(log.loads.back(),
              (EngineLoad{L"http://p/form", "a=1&b=2",
                          L"Content-Type: application/x-www-form-urlencoded\r\n"}));
}

// Non-ASCII characters become the percent-encoded bytes of their UTF-8 form: U+6E20 is E6 B8 A0
// and gives %E6%B8%A0, U+00E9 is C3 A9 and gives %C3%A9. Delimiters such as ? = & stay as they
// are, or the query would lose its structure.
TEST_F(BrowserViewTest, NavigateHandsTheEngineNonAsciiTextPercentEncoded) {
    // The login address with a Chinese referrer, and a forward address handed back decoded.
    const std::wstring login = L"http://p/index.html?referer=\u6E20\u9053&frm=vmqt";
    EXPECT_TRUE(view.Navigate(login, ""));
    EXPECT_EQ(log.loads.back().strAddress,
              L"http://p/index.html?referer=%E6%B8%A0%E9%81%93&frm=vmqt");
    // The view still reports the address it was given.
    EXPECT_EQ(view.GetCurrentUrl(), login);

    EXPECT_TRUE(view.Navigate(L"http://p/f?u=\u00E9", "a=1"));
    EXPECT_EQ(log.loads.back().strAddress, L"http://p/f?u=%C3%A9");

    // Already ASCII: untouched, escapes and spaces included.
    EXPECT_TRUE(view.Navigate(L"http://p/g?x=%E6%B8 y&z", ""));
    // %E6%B8 is a cut-off UTF-8 sequence, yet it is not repaired; encoding its % again would give
    // %25E6 and change what the server reads.
    EXPECT_EQ(log.loads.back().strAddress, L"http://p/g?x=%E6%B8 y&z");
}

TEST_F(BrowserViewTest, NavigateThatCannotStartReturnsFalseAndLeavesNothingPending) {
    pEngine->m_bNavigateWorks = false;
    EXPECT_FALSE(view.Navigate(L"http://p/login", ""));
    EXPECT_EQ(view.GetCurrentUrl(), L"http://p/login");
    EXPECT_FALSE(view.IsNavigatePending());
    // With a body the engine's answer is not consulted.
    EXPECT_TRUE(view.Navigate(L"http://p/form", "x"));
}

// A plain TEST, because the fixture would attach an engine. Navigate still records the address
// here, although it returns false and leaves nothing pending.
TEST(BrowserViewWithoutEngine, EverythingIsAHarmlessNoOp) {
    CBrowserView view;
    EXPECT_FALSE(view.IsCreated());
    EXPECT_FALSE(view.Navigate(L"http://p/login", ""));
    EXPECT_EQ(view.GetCurrentUrl(), L"http://p/login");
    EXPECT_FALSE(view.IsNavigatePending());
    view.Refresh();
    view.FocusPage();
    view.SetBounds({0, 0, 10, 10});
    view.SetVisible(true);
    MSG key;
    key.message = WM_KEYDOWN;
    EXPECT_FALSE(view.PreTranslateMessage(key));
    EXPECT_FALSE(view.Attach(nullptr, L"about:blank"));
}

struct BeforeNavigateCase {
    const wchar_t* address;
    std::vector<unsigned> codes;
    bool bCancelled;
    bool bRecorded;  // the address becomes the current address
};

TEST_F(BrowserViewTest, BeforeNavigateReportsDivertsOrIgnores) {
    const std::vector<BeforeNavigateCase> cases = {
        {L"http://p/page", {WN_BEFORE_NAVIGATE}, false, true},
        {L"javascript:void(0)", {}, false, false},
        {L"javascriptish", {}, false, false},
        {L"about:blank", {}, false, false},
        {L"about:blank#top", {}, false, false},
        // A page never takes the view to a local file or another scheme; no rule hears of it.
        {L"JavaScript:go()", {}, true, false},
        {L"file:///etc/hostname", {}, true, false},
        {L"data:text/html,<script>alert(1)</script>", {}, true, false},
        {L"blob:http://p/0d1e", {}, true, false},
        {L"ftp://p/setup.exe", {}, true, false},
        {L"mailto:a@p", {}, true, false},
        {L"about:srcdoc", {}, true, false},
        {L"http://p\\@g/", {}, true, false},
        {L"p/relative", {}, true, false},
        {L"", {}, true, false},
        {L"HTTPS://p/page", {WN_BEFORE_NAVIGATE}, false, true},
        {L"http://p/about:blank", {WN_BEFORE_NAVIGATE}, false, true},
        {L"http://p/setup.exe", {WN_OPEN_EXTERNAL}, true, true},
        {L"http://p/get?file=setup.exe&x=1", {WN_OPEN_EXTERNAL}, true, true},
        {L"http://p/SETUP.EXE", {WN_BEFORE_NAVIGATE}, false, true},
    };
    for (const BeforeNavigateCase& c : cases) {
        SCOPED_TRACE(std::string(c.address, c.address + wcslen(c.address)));
        owner.notes.clear();
        view.Navigate(L"http://p/previous", "");
        const bool bCancelled = BeforeNavigate(c.address);
        EXPECT_EQ(bCancelled, c.bCancelled);
        const std::wstring expectedUrl = c.bRecorded ? c.address : L"http://p/previous";
        EXPECT_EQ(view.GetCurrentUrl(), expectedUrl);
        std::vector<Note> expected;
        for (unsigned code : c.codes) {
            expected.push_back({code, c.address});
        }
        EXPECT_EQ(owner.notes, expected);
    }
}

TEST_F(BrowserViewTest, CancelFlagLivesForOneBeforeNavigate) {
    // The handler votes through m_bCancelNavigation while the notification runs; the view reads
    // the flag after firing and hands it back as bCancel.
    owner.react = [this](unsigned code, intptr_t) {
        if (code == WN_BEFORE_NAVIGATE && view.GetCurrentUrl() == L"http://p/stop") {
            view.m_bCancelNavigation = true;
        }
    };
    EXPECT_TRUE(BeforeNavigate(L"http://p/stop"));
    EXPECT_TRUE(view.m_bCancelNavigation);
    // The next report starts with the flag cleared, also when it is one the view ignores.
    EXPECT_FALSE(BeforeNavigate(L"http://p/go"));
    EXPECT_FALSE(view.m_bCancelNavigation);
    // Set by hand, as no handler runs for an ignored address; finding it false afterwards shows
    // that the clearing does not depend on a notification.
    view.m_bCancelNavigation = true;
    EXPECT_FALSE(BeforeNavigate(L"javascript:x()"));
    EXPECT_FALSE(view.m_bCancelNavigation);
}

TEST_F(BrowserViewTest, DivertedNewWindowKeepsThePageAndReportsOnce) {
    view.Navigate(L"http://p/login", "");
    BeforeNavigate(L"http://p/login");
    // The commit leaves nothing pending and kMainFrame recorded, so the pending flag and the
    // kNoFrame seen further down are the work of the new-window request.
    view.OnNavigateComplete(kMainFrame, L"http://p/login");
    owner.notes.clear();
    const std::size_t loadsBefore = log.loads.size();

    EXPECT_TRUE(NewWindow(L"http://l/qq?x=1"));

    const std::vector<Note> expected = {{WN_OPEN_EXTERNAL, L"http://l/qq?x=1"}};
    EXPECT_EQ(owner.notes, expected);
    EXPECT_EQ(log.loads.size(), loadsBefore);  // nothing is loaded: the page stays
    EXPECT_EQ(view.GetCurrentUrl(), L"http://l/qq?x=1");
    // As after a Navigate that never took place.
    EXPECT_TRUE(view.IsNavigatePending());
    EXPECT_EQ(view.TopFrame(), kNoFrame);
    EXPECT_FALSE(view.IsDivertPending());

    // The page's own document completing no longer counts until the next commit.
    owner.notes.clear();
    view.OnDocumentComplete(kMainFrame, L"http://p/login");
    EXPECT_TRUE(owner.notes.empty());
    // The next navigation is an ordinary one, and its commit is reported.
    EXPECT_FALSE(BeforeNavigate(L"http://p/next"));
    view.OnNavigateComplete(kMainFrame, L"http://p/next");
    const std::vector<Note> after = {{WN_BEFORE_NAVIGATE, L"http://p/next"},
                                     {WN_NAVIGATE_COMPLETE, L"http://p/next"}};
    EXPECT_EQ(owner.notes, after);
    EXPECT_EQ(view.TopFrame(), kMainFrame);
}

struct NewWindowCase {
    const wchar_t* address;
    bool bBlock;
    bool bRefused;
    std::vector<unsigned> codes;
};

TEST_F(BrowserViewTest, NewWindowRequests) {
    const std::vector<NewWindowCase> cases = {
        {L"http://h/popup", true, true, {WN_OPEN_EXTERNAL}},
        {L"http://h/tool.exe", true, true, {WN_OPEN_EXTERNAL}},
        {L"http://127.0.0.1:8080/x", true, true, {}},
        {L"http://127.0.0.1:8080/x", false, true, {}},
        // Loopback is the host, not a mention of it.
        {L"http://h/?back=127.0.0.1", true, true, {WN_OPEN_EXTERNAL}},
        {L"http://127.0.0.1.evil.test/x", true, true, {WN_OPEN_EXTERNAL}},
        // Neither a local file nor another program's scheme reaches the external browser.
        {L"file:///home/p/Downloads/run.exe", true, true, {}},
        {L"file:///home/p/Downloads/run.exe", false, true, {}},
        {L"data:text/html,x", true, true, {}},
        {L"steam://run/1", true, true, {}},
        // Not blocked: the engine may open its window, and the address is diverted as well.
        {L"http://h/popup", false, false, {WN_OPEN_EXTERNAL}},
        // Nothing to divert, and the page's next navigation must not be taken for it.
        {L"about:blank", true, true, {}},
        {L"javascript:open()", true, true, {}},
    };
    for (const NewWindowCase& c : cases) {
        SCOPED_TRACE(std::string(c.address, c.address + wcslen(c.address)));
        // Each request on a page of its own, a while after the last: no bound is near.
        nowMs += 60000;
        view.OnNavigateComplete(kMainFrame, L"http://p/page");
        view.m_bBlockNewWindows = c.bBlock;
        owner.notes.clear();
        EXPECT_EQ(NewWindow(c.address), c.bRefused);
        std::vector<unsigned> codes;
        for (const Note& note : owner.notes) {
            codes.push_back(note.nCode);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_FALSE(view.IsDivertPending());
        owner.notes.clear();
        EXPECT_FALSE(BeforeNavigate(L"http://p/after"));
        const std::vector<Note> after = {{WN_BEFORE_NAVIGATE, L"http://p/after"}};
        EXPECT_EQ(owner.notes, after);
    }
}

// A page that calls window.open in a loop: past the bounds every request is refused without a
// word, and the page keeps its state as if nothing had been asked.
TEST_F(BrowserViewTest, NewWindowStormIsBounded) {
    view.Navigate(L"http://p/login", "");
    view.OnNavigateComplete(kMainFrame, L"http://p/login");
    auto storm = [this](int count, bool bGesture) {
        owner.notes.clear();
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(NewWindow(L"http://h/popup?" + std::to_wstring(i), bGesture));
            EXPECT_FALSE(view.IsDivertPending());
        }
        return owner.notes.size();
    };
    EXPECT_EQ(storm(300, false), 1u);
    const std::wstring lastAdmitted = view.GetCurrentUrl();
    EXPECT_EQ(lastAdmitted, L"http://h/popup?0");
    nowMs += 999;
    EXPECT_EQ(storm(300, false), 0u);
    EXPECT_EQ(view.GetCurrentUrl(), lastAdmitted);  // refused requests change nothing
    nowMs += 1;
    EXPECT_EQ(storm(300, false), 1u);
    nowMs += 1000;
    EXPECT_EQ(storm(300, false), 1u);
    // Three for this page load: later seconds bring no more.
    nowMs += 5000;
    EXPECT_EQ(storm(300, false), 0u);
    // The player's own clicks have a bound of their own, per second only.
    EXPECT_EQ(storm(10, true), 4u);
    nowMs += 1000;
    EXPECT_EQ(storm(10, true), 4u);
    // An inner frame's commit is no new page; the top frame's is.
    view.OnNavigateComplete(kInnerFrame, L"http://ad/frame");
    nowMs += 1000;
    EXPECT_EQ(storm(5, false), 0u);
    view.OnNavigateComplete(kMainFrame, L"http://p/next");
    nowMs += 1000;
    EXPECT_EQ(storm(5, false), 1u);
    // The page's own navigations go on as ever.
    owner.notes.clear();
    EXPECT_FALSE(BeforeNavigate(L"http://p/after"));
    EXPECT_EQ(owner.notes.size(), 1u);
}

// The counterpart of the diverted request, which leaves the view pending with kNoFrame: here
// address, pending flag and recorded frame must stay as the commit left them.
TEST_F(BrowserViewTest, LoopbackNewWindowChangesNoState) {
    view.Navigate(L"http://p/login", "");
    view.OnNavigateComplete(kMainFrame, L"http://p/login");
    NewWindow(L"http://127.0.0.1/x");
    EXPECT_EQ(view.GetCurrentUrl(), L"http://p/login");
    EXPECT_FALSE(view.IsNavigatePending());
    EXPECT_EQ(view.TopFrame(), kMainFrame);
}

TEST_F(BrowserViewTest, HandlerOfOpenExternalSeesTheCancelAlreadySet) {
    bool bSeen = false;
    owner.react = [&](unsigned code, intptr_t) {
        if (code == WN_OPEN_EXTERNAL) {
            // Copied inside the handler, since a check after BeforeNavigate could not tell whether
            // the flag was set before or after the firing.
            bSeen = view.m_bCancelNavigation;
        }
    };
    EXPECT_TRUE(BeforeNavigate(L"http://p/a.exe"));
    EXPECT_TRUE(bSeen);
}

// kAborted leaves the cancel flag false and fires nothing, while kFailed sets the flag and fires
// WN_NAVIGATE_ERROR.
TEST_F(BrowserViewTest, AnAbortIsNoError) {
    struct Case {
        NavigateStatus status;
        bool bCancelled;
        std::vector<Note> notes;
    };
    view.Navigate(L"http://p/login", "");
    const std::vector<Case> cases = {
        {NavigateStatus::kAborted, false, {}},
        {NavigateStatus::kFailed, true, {{WN_NAVIGATE_ERROR, L"http://p/login"}}},
    };
    for (const Case& c : cases) {
        owner.notes.clear();
        bool bCancel = false;
        view.OnNavigateError(L"http://p/login", c.status, bCancel);
        EXPECT_EQ(bCancel, c.bCancelled);
        EXPECT_EQ(owner.notes, c.notes);
    }
}

TEST_F(BrowserViewTest, FirstCommitAfterNavigateOtherThanBlankIsReportedOnce) {
    view.Navigate(L"http://p/login", "");
    view.OnNavigateComplete(kMainFrame, L"about:blank");
    EXPECT_TRUE(owner.notes.empty());
    EXPECT_TRUE(view.IsNavigatePending());

    // Only the exact blank address is passed over.
    view.OnNavigateComplete(kInnerFrame, L"about:blank?frame");
    const std::vector<Note> expected = {{WN_NAVIGATE_COMPLETE, L"http://p/login"}};
    EXPECT_EQ(owner.notes, expected);
    EXPECT_FALSE(view.IsNavigatePending());
    EXPECT_EQ(view.TopFrame(), kInnerFrame);

    view.OnNavigateComplete(kMainFrame, L"http://p/login");
    EXPECT_EQ(owner.notes, expected);
    EXPECT_EQ(view.TopFrame(), kInnerFrame);
}

// The steps run in order on one view and build on each other's state: the commit records
// kMainFrame, which lets its document completions through, and the second Navigate drops that
// record again.
TEST_F(BrowserViewTest, DocumentCompleteOnlyForTheRecordedFrame) {
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<unsigned> codes;
    };
    const std::vector<Step> steps = {
        {"before any commit", [&] { view.OnDocumentComplete(kMainFrame, L"http://p/"); }, {}},
        {"navigate", [&] { view.Navigate(L"http://p/login", ""); }, {}},
        {"still pending", [&] { view.OnDocumentComplete(kMainFrame, L"http://p/"); }, {}},
        {"commit",
         [&] { view.OnNavigateComplete(kMainFrame, L"http://p/login"); },
         {WN_NAVIGATE_COMPLETE}},
        {"inner frame", [&] { view.OnDocumentComplete(kInnerFrame, L"http://p/ad"); }, {}},
        {"top frame",
         [&] { view.OnDocumentComplete(kMainFrame, L"http://p/login"); },
         {WN_DOCUMENT_COMPLETE}},
        {"page navigates itself",
         [&] { view.OnDocumentComplete(kMainFrame, L"http://p/2"); },
         {WN_DOCUMENT_COMPLETE}},
        {"navigate again", [&] { view.Navigate(L"http://p/again", ""); }, {}},
        {"frame forgotten", [&] { view.OnDocumentComplete(kMainFrame, L"http://p/again"); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        owner.notes.clear();
        step.act();
        std::vector<unsigned> codes;
        for (const Note& note : owner.notes) {
            codes.push_back(note.nCode);
        }
        EXPECT_EQ(codes, step.codes);
    }
}

TEST_F(BrowserViewTest, TitleTravelsAsTextInLparam) {
    std::wstring seen;
    owner.react = [&](unsigned code, intptr_t lparam) {
        if (code == WN_TITLE_CHANGE) {
            // The text is copied while the handler runs, so the checks do not depend on how long
            // lparam stays valid.
            seen = TitleFromLparam(lparam);
        }
    };
    view.OnTitleChange(L"游戏 Umbrath");
    EXPECT_EQ(seen, L"游戏 Umbrath");
    // seen still holds the former title here, so an empty result proves that an empty title is
    // fired too and not dropped.
    view.OnTitleChange(L"");
    EXPECT_EQ(seen, L"");
}

TEST_F(BrowserViewTest, ALostPageIsReportedAndTheViewNavigatesOnAfterIt) {
    view.Navigate(L"http://p/login", "");
    view.OnNavigateComplete(kMainFrame, L"http://p/login");
    owner.notes.clear();

    // Lost in the middle of a later load: reported once, with the address of that load.
    BeforeNavigate(L"http://p/next");
    owner.notes.clear();
    view.OnPageGone();
    EXPECT_EQ(owner.notes, (std::vector<Note>{{WN_PAGE_GONE, L"http://p/next"}}));

    // What the owner does then is an ordinary navigation: its commit is reported as usual.
    owner.notes.clear();
    EXPECT_TRUE(view.Navigate(L"http://p/login", ""));
    view.OnNavigateComplete(kMainFrame, L"http://p/login");
    EXPECT_EQ(owner.notes, (std::vector<Note>{{WN_NAVIGATE_COMPLETE, L"http://p/login"}}));
}

TEST_F(BrowserViewTest, ReleasingThePageGoesToTheEngineAndReportsNothing) {
    view.Navigate(L"http://p/login", "");
    view.ReleasePage();
    EXPECT_EQ(log.nReleases, 1);
    EXPECT_TRUE(owner.notes.empty());
    EXPECT_EQ(view.GetCurrentUrl(), L"http://p/login");

    // A second view is needed, as the fixture's own has had an engine from the start.
    CBrowserView bare;
    bare.ReleasePage();  // no engine: nothing to release
    bare.OnPageGone();   // and nobody to tell
}

// The view filters by message number, both ends of the keyboard and mouse ranges included, and
// returns the engine's answer for what it passes on. WM_KEYLAST is therefore offered and
// WM_KEYLAST + 1 is not, even for the engine's own window.
TEST_F(BrowserViewTest, PreTranslateOffersOnlyKeyboardAndMouseMessages) {
    struct Case {
        UINT nMessage;
        bool bOwnWindow;
        bool bOffered;
        bool bConsumed;
    };
    const std::vector<Case> cases = {
        {WM_KEYDOWN, true, true, true},         {WM_KEYLAST, true, true, true},
        {WM_MOUSEMOVE, true, true, true},       {WM_MOUSELAST, true, true, true},
        {WM_KEYDOWN, false, true, false},       {WM_KEYFIRST - 1, true, false, false},
        {WM_KEYLAST + 1, true, false, false},   {WM_MOUSEFIRST - 1, true, false, false},
        {WM_MOUSELAST + 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nMessage);
        log.nOffered = 0;
        MSG message;
        message.message = c.nMessage;
        // A null handle never equals OwnWindow(), so the engine turns the message down and the
        // view must report it as not consumed.
        message.hwnd = c.bOwnWindow ? FakeEngine::OwnWindow() : nullptr;
        EXPECT_EQ(view.PreTranslateMessage(message), c.bConsumed);
        EXPECT_EQ(log.nOffered, c.bOffered ? 1 : 0);
    }
}

}  // namespace
