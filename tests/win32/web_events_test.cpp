// The WebBrowser control's events as the web-engine port reports them, up to the COM
// boundary: what the container unpacks from each event goes through EventMapper, and what
// the fake listener below sees is what a browser view would see.
#include "platform/win32/web_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::web::FrameId;
using platform::web::kMainFrame;
using platform::web::kNoFrame;
using platform::web::NavigateStatus;
namespace w = platform::win32::web;

// The frame keys are plain numbers standing in for the addresses of frame objects. The tests need
// them only to be distinct and non-zero, since 0 means that an event names no frame.
constexpr uintptr_t kTop = 0x1000;
constexpr uintptr_t kInnerA = 0x2000;
constexpr uintptr_t kInnerB = 0x3000;

// One report to the listener, whatever its kind. Fields that a report does not carry keep their
// defaults, so an expected {"before", address} compares equal to a recorded one without spelling
// out frame and status, and a whole sequence can be checked with one vector comparison.
struct Call {
    std::string kind;
    std::wstring text;
    FrameId frame = kNoFrame;
    NavigateStatus status = NavigateStatus::kFailed;
    bool operator==(const Call&) const = default;
};

// gtest prints a Call through this when a comparison fails. Narrowing the text character by
// character affects the message only; the comparison itself uses the wide text.
std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.kind << "(" << std::string(call.text.begin(), call.text.end()) << ", frame "
               << call.frame << ", "
               << (call.status == NavigateStatus::kAborted ? "aborted" : "failed") << ")";
}

// Records every report; answers the cancel questions as told.
class RecordingEvents : public platform::web::IWebEngineEvents {
public:
    void OnBeforeNavigate(const std::wstring& address, bool& bCancel) override {
        calls.push_back({"before", address});
        // Only sets the flag and leaves it alone otherwise, so a cancel that was already in the
        // event can be seen to survive a listener that does not object. The two handlers below
        // overwrite the flag instead, so that a refusal and a consent both reach the reply.
        if (bCancelNavigation) {
            bCancel = true;
        }
    }
    void OnNewWindow(const platform::web::NewWindowRequest& request, bool& bCancel) override {
        calls.push_back({"window", request.address});
        gestures.push_back(request.bUserGesture);
        bCancel = bCancelWindow;
    }
    void OnNavigateError(const std::wstring& address, NavigateStatus status,
                         bool& bCancel) override {
        // The error report names no frame, so kNoFrame is recorded here and expected in the
        // comparisons.
        calls.push_back({"error", address, kNoFrame, status});
        bCancel = bCancelError;
    }
    void OnNavigateComplete(FrameId frame, const std::wstring& address) override {
        calls.push_back({"commit", address, frame});
    }
    void OnDocumentComplete(FrameId frame, const std::wstring& address) override {
        calls.push_back({"complete", address, frame});
    }
    void OnTitleChange(const std::wstring& title) override { calls.push_back({"title", title}); }

    std::vector<Call> calls;
    std::vector<bool> gestures;  // of the new-window requests, in order
    // By default navigations go ahead, while new windows and the control's own error page are
    // refused; a test changes only the answer it is about.
    bool bCancelNavigation = false;
    bool bCancelWindow = true;
    bool bCancelError = true;
};

// Fields not given here keep the defaults of ControlEvent. Frame 0 is for events that belong to no
// particular frame, such as a title change or a window request.
w::ControlEvent Event(int32_t dispid, uintptr_t frame = 0, std::wstring address = {}) {
    w::ControlEvent event;
    event.dispid = dispid;
    event.frame = frame;
    event.address = std::move(address);
    return event;
}

// The address is that of the load that failed; the status is either an HTTP status or one of the
// negative result codes, which ClassifyNavigateError tells apart.
w::ControlEvent Error(uintptr_t frame, const std::wstring& address, int32_t status) {
    w::ControlEvent event = Event(w::kNavigateError, frame, address);
    event.status = status;
    return event;
}

w::ControlEvent Title(const std::wstring& title) {
    w::ControlEvent event = Event(w::kTitleChange);
    event.title = title;
    return event;
}

// The top frame is set before any event is sent, because the mapper can tell the page's own events
// from those of inner frames only by comparing with it. The listener is declared ahead of the
// mapper since members are constructed in that order and the mapper is built from it.
class MapperTest : public ::testing::Test {
protected:
    MapperTest() { mapper.SetTopFrame(kTop); }
    RecordingEvents events;
    w::EventMapper mapper{events};
};

// Statuses from 100 to 599 are answers from a server, and the cases sit on both sides of each end:
// 99 and 600 are failures. Outside that range only the four listed abort codes count as aborted;
// anything else, an unlisted code included, falls to kFailed.
TEST(NavigateErrorStatus, ServerStatusesAbortsAndFailuresAreToldApart) {
    struct Case {
        int32_t status;
        w::ErrorKind kind;
    };
    const Case cases[] = {
        {404, w::ErrorKind::kHttpStatus},
        {500, w::ErrorKind::kHttpStatus},
        {100, w::ErrorKind::kHttpStatus},
        {599, w::ErrorKind::kHttpStatus},
        {600, w::ErrorKind::kFailed},  // no HTTP status
        {99, w::ErrorKind::kFailed},
        {0, w::ErrorKind::kFailed},
        {-1, w::ErrorKind::kFailed},
        {w::kAbort, w::ErrorKind::kAborted},
        {w::kCancelled, w::ErrorKind::kAborted},
        {w::kTerminatedBind, w::ErrorKind::kAborted},
        {w::kResultDispatched, w::ErrorKind::kAborted},
        {w::kCannotConnect, w::ErrorKind::kFailed},
        {w::kResourceNotFound, w::ErrorKind::kFailed},
        {w::kDownloadFailure, w::ErrorKind::kFailed},
        {static_cast<int32_t>(0x800C0019), w::ErrorKind::kFailed},  // the next urlmon code
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w::ClassifyNavigateError(c.status), c.kind) << std::hex << c.status;
    }
}

TEST(FrameTable, TheControlIsTheMainFrameAndInnerFramesKeepTheirIds) {
    w::FrameTable frames;
    frames.SetTop(kTop);
    // An event without a frame object gets kNoFrame even though a top frame is set, so it cannot
    // pass for the page itself.
    EXPECT_EQ(frames.IdOf(0), kNoFrame);
    EXPECT_EQ(frames.IdOf(kTop), kMainFrame);
    const FrameId a = frames.IdOf(kInnerA);
    const FrameId b = frames.IdOf(kInnerB);
    EXPECT_NE(a, kNoFrame);
    EXPECT_NE(a, kMainFrame);
    EXPECT_NE(b, a);
    // Asked again after another frame was added: the lookup has to find the first entry and not
    // hand out a new id.
    EXPECT_EQ(frames.IdOf(kInnerA), a);
    EXPECT_EQ(frames.IdOf(kTop), kMainFrame);
    // A frame object at a reused address after the document changed is another frame.
    frames.ForgetInnerFrames();
    const FrameId again = frames.IdOf(kInnerA);
    // Ids are not reused after the table is emptied. If they were, a listener still holding the id
    // of a frame from the old document would take the new frame for it.
    EXPECT_NE(again, a);
    EXPECT_NE(again, b);
    EXPECT_NE(again, kMainFrame);
    EXPECT_FALSE(frames.IsTop(0));
}

TEST_F(MapperTest, ALoadOfTheTopPageWithAnInnerFrame) {
    mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"http://a/"));
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"http://a/"));
    mapper.Dispatch(Event(w::kBeforeNavigate2, kInnerA, L"http://ad/"));
    mapper.Dispatch(Event(w::kNavigateComplete2, kInnerA, L"http://ad/"));
    mapper.Dispatch(Event(w::kDocumentComplete, kInnerA, L"http://ad/"));
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"http://a/"));
    ASSERT_EQ(events.calls.size(), 6u);
    // The id of an inner frame is the table's choice, so it is read from the frame's commit, the
    // fourth report, and then required again in its completion. The size check above must stop the
    // test first if that report is not there.
    const FrameId inner = events.calls[3].frame;
    EXPECT_NE(inner, kMainFrame);
    EXPECT_NE(inner, kNoFrame);
    const std::vector<Call> expected = {
        {"before", L"http://a/"},           {"commit", L"http://a/", kMainFrame},
        {"before", L"http://ad/"},          {"commit", L"http://ad/", inner},
        {"complete", L"http://ad/", inner}, {"complete", L"http://a/", kMainFrame},
    };
    EXPECT_EQ(events.calls, expected);
}

TEST_F(MapperTest, TheListenersCancelGoesBackIntoTheEvent) {
    struct Case {
        bool bListenerCancels;
        bool bCameIn;
        bool bExpected;
    };
    // A cancel counts whether it came in with the event or from the listener. In the last case the
    // listener does not object, yet the reply still cancels because the event was already
    // cancelled; the reply must not turn that back into consent.
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases) {
        events.bCancelNavigation = c.bListenerCancels;
        w::ControlEvent event = Event(w::kBeforeNavigate2, kTop, L"http://a/x.exe");
        event.bCancel = c.bCameIn;
        const w::EventReply reply = mapper.Dispatch(event);
        EXPECT_TRUE(reply.bHasCancel);
        EXPECT_EQ(reply.bCancel, c.bExpected) << c.bListenerCancels << c.bCameIn;
    }
}

TEST_F(MapperTest, NewWindowsAreAskedOnceWithTheirAddress) {
    // NewWindow2 comes first and carries no address: it is left alone.
    const w::EventReply early = mapper.Dispatch(Event(w::kNewWindow2));
    EXPECT_FALSE(early.bHasCancel);
    EXPECT_TRUE(events.calls.empty());

    struct Case {
        std::wstring address;
        bool bListenerCancels;
        std::wstring reported;
        bool bUserInitiated;  // NWMF_USERINITED in the event's flags
    };
    // The reply repeats the listener's answer in both directions. An empty address is reported as
    // about:blank, so the listener gets an address in each case.
    const Case cases[] = {
        {L"http://b/", true, L"http://b/", false},
        {L"http://b/", false, L"http://b/", true},
        {L"", true, L"about:blank", false},  // a window the page writes itself
    };
    for (const Case& c : cases) {
        events.calls.clear();
        events.gestures.clear();
        events.bCancelWindow = c.bListenerCancels;
        w::ControlEvent event = Event(w::kNewWindow3, 0, c.address);
        event.bUserInitiated = c.bUserInitiated;
        const w::EventReply reply = mapper.Dispatch(event);
        EXPECT_TRUE(reply.bHasCancel);
        EXPECT_EQ(reply.bCancel, c.bListenerCancels);
        EXPECT_EQ(events.calls, (std::vector<Call>{{"window", c.reported}}));
        // Comparing the whole vector checks both the flag and that the listener was asked exactly
        // once per event.
        EXPECT_EQ(events.gestures, std::vector<bool>{c.bUserInitiated});
    }
}

TEST_F(MapperTest, ErrorsOfTheTopFrameAreReportedAndItsDocumentIsNotComplete) {
    struct Case {
        int32_t status;
        NavigateStatus reported;
    };
    const Case cases[] = {
        {w::kResourceNotFound, NavigateStatus::kFailed},
        {w::kCannotConnect, NavigateStatus::kFailed},
        {w::kAbort, NavigateStatus::kAborted},
        {w::kTerminatedBind, NavigateStatus::kAborted},
    };
    for (const Case& c : cases) {
        // Each code runs with both answers: the answer decides only whether the reply cancels,
        // while the completion that follows is swallowed either way.
        for (bool bListenerCancels : {true, false}) {
            events.calls.clear();
            events.bCancelError = bListenerCancels;
            // Each round opens with a before-navigate of its own, because the failure of the round
            // before still marks the top frame as failed.
            mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"http://gone/"));
            const w::EventReply reply = mapper.Dispatch(Error(kTop, L"http://gone/", c.status));
            // The control may still finish the failed document; that is no completion.
            mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"http://gone/"));
            EXPECT_TRUE(reply.bHasCancel);
            EXPECT_EQ(reply.bCancel, bListenerCancels);
            const std::vector<Call> expected = {
                {"before", L"http://gone/"},
                {"error", L"http://gone/", kNoFrame, c.reported},
            };
            EXPECT_EQ(events.calls, expected) << std::hex << c.status;
        }
    }
    // The next navigation of the top frame completes again.
    events.calls.clear();
    mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"http://back/"));
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"http://back/"));
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"http://back/"));
    // The completion is back in the list, so the failure mark belongs to a single load and does
    // not stay on the frame. Without that, one failed page would silence the completion of all
    // later ones.
    const std::vector<Call> expected = {
        {"before", L"http://back/"},
        {"commit", L"http://back/", kMainFrame},
        {"complete", L"http://back/", kMainFrame},
    };
    EXPECT_EQ(events.calls, expected);
}

TEST_F(MapperTest, ACommittedErrorPageDoesNotRestoreCompletion) {
    // When a listener lets the control show its own error page, that page commits without a
    // before-navigate of its own; the failed load still does not complete.
    events.bCancelError = false;
    // The listener's consent matters to the control, which may then show a page of its own; the
    // mapper has to remember the failure all the same.
    mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"http://gone/"));
    mapper.Dispatch(Error(kTop, L"http://gone/", w::kResourceNotFound));
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"res://ieframe.dll/dnserror.htm"));
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"res://ieframe.dll/dnserror.htm"));
    // Four events make three reports: before, error and the error page's commit. The commit does
    // not lift the failure mark, so the completion after it is swallowed.
    ASSERT_EQ(events.calls.size(), 3u);
    EXPECT_EQ(events.calls[2].kind, "commit");
    // A reload, which the control starts without a before-navigate, may complete again.
    mapper.Reloading();
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"http://gone/"));
    // Reloading() has to be called by whoever starts the reload: with no before-navigate to
    // announce the new load, nothing else would lift the mark and the reloaded page would stay
    // incomplete for the listener.
    EXPECT_EQ(events.calls.back(), (Call{"complete", L"http://gone/", kMainFrame}));
}

TEST_F(MapperTest, InnerFrameErrorsAndServerStatusesAreNoFailureOfThePage) {
    struct Case {
        uintptr_t frame;
        int32_t status;
        bool bSilent;
    };
    // Neither kind of error reaches the listener, so the reply cannot come from it; the silent
    // flag alone decides. With 404 in the top frame, silent gives a cancel and not silent gives
    // none, though both replies carry an answer.
    const Case cases[] = {
        {kInnerA, w::kResourceNotFound, true},
        {kInnerA, w::kResourceNotFound, false},
        {kInnerA, w::kAbort, true},
        {kTop, 404, true},
        {kTop, 404, false},
        {kTop, 500, true},
    };
    for (const Case& c : cases) {
        events.calls.clear();
        mapper.SetSilent(c.bSilent);
        const w::EventReply reply = mapper.Dispatch(Error(c.frame, L"http://x/", c.status));
        EXPECT_TRUE(events.calls.empty()) << c.frame << " " << c.status;
        // Silent: no error page of the control's own in its place.
        EXPECT_TRUE(reply.bHasCancel);
        EXPECT_EQ(reply.bCancel, c.bSilent);
    }
    // The server's error page is an ordinary load: it completes.
    events.calls.clear();
    // No before-navigate comes first, so this completion gets through only if none of the errors
    // above marked the top frame as failed. The last of them was a 500 in that very frame.
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"http://x/"));
    EXPECT_EQ(events.calls, (std::vector<Call>{{"complete", L"http://x/", kMainFrame}}));
}

TEST_F(MapperTest, ATopCommitForgetsTheInnerFramesOfTheOldDocument) {
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"http://a/"));
    mapper.Dispatch(Event(w::kNavigateComplete2, kInnerA, L"http://a/frame"));
    mapper.Dispatch(Event(w::kNavigateComplete2, kInnerB, L"http://a/frame2"));
    EXPECT_EQ(mapper.Frames().InnerFrameCount(), 2u);
    // The second report is the commit of the first inner frame, under the id it had in the old
    // document.
    const FrameId old = events.calls[1].frame;
    // Only a commit in the top frame empties the table, as the two inner commits before it left
    // both entries in place. The same frame key must get a fresh id afterwards, since it may now
    // belong to another object.
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"http://b/"));
    EXPECT_EQ(mapper.Frames().InnerFrameCount(), 0u);
    mapper.Dispatch(Event(w::kNavigateComplete2, kInnerA, L"http://b/frame"));
    EXPECT_NE(events.calls.back().frame, old);
    EXPECT_NE(events.calls.back().frame, kMainFrame);
}

TEST_F(MapperTest, TheControlsStandInTitleIsNoTitle) {
    mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"http://a/page"));
    mapper.Dispatch(Title(L"http://a/page"));  // before the document says anything
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"http://a/page?x"));
    mapper.Dispatch(Title(L"http://a/page?x"));
    mapper.Dispatch(Title(L"游戏"));
    mapper.Dispatch(Title(L""));
    const std::vector<Call> expected = {
        {"before", L"http://a/page"},
        {"title", L""},
        {"commit", L"http://a/page?x", kMainFrame},
        {"title", L""},
        {"title", L"游戏"},
        {"title", L""},
    };
    EXPECT_EQ(events.calls, expected);
}

TEST_F(MapperTest, APageCannotCloseTheViewNorSaveFiles) {
    // The page's wish to close its window is refused without asking the listener, as a view
    // belongs to the program and not to the page.
    const w::EventReply closing = mapper.Dispatch(Event(w::kWindowClosing));
    EXPECT_TRUE(closing.bHasCancel);
    EXPECT_TRUE(closing.bCancel);
    EXPECT_TRUE(events.calls.empty());

    w::ControlEvent document = Event(w::kFileDownload);
    document.bActiveDocument = true;  // a document the control shows: no download
    EXPECT_FALSE(mapper.Dispatch(document).bHasCancel);
    EXPECT_TRUE(events.calls.empty());

    // A download is refused and ends the navigation as an abort, without completion.
    mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"http://a/setup.zip"));
    // The download event carries neither address nor frame. The address in the error report is the
    // one remembered from the top frame's before-navigate, so the order of these two events
    // matters. The refusal then counts as a failed load, and the completion after it is swallowed.
    const w::EventReply download = mapper.Dispatch(Event(w::kFileDownload));
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"http://a/setup.zip"));
    EXPECT_TRUE(download.bHasCancel);
    EXPECT_TRUE(download.bCancel);
    const std::vector<Call> expected = {
        {"before", L"http://a/setup.zip"},
        {"error", L"http://a/setup.zip", kNoFrame, NavigateStatus::kAborted},
    };
    EXPECT_EQ(events.calls, expected);
}

TEST_F(MapperTest, AReleasedPageReportsNothingAndRefusesWhatItAsks) {
    // From here to Resume() the listener must hear nothing, so the mapper answers by itself: it
    // lets the navigation to the blank page pass and cancels new windows, closing and downloads.
    mapper.Release();
    const w::EventReply before = mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"about:blank"));
    EXPECT_FALSE(before.bHasCancel);  // the blank page must load
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"about:blank"));
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"about:blank"));
    mapper.Dispatch(Title(L"about:blank"));
    mapper.Dispatch(Error(kTop, L"about:blank", w::kAbort));
    // NewWindow2 is otherwise left unanswered in favour of NewWindow3, but a released page has it
    // cancelled too.
    for (int32_t dispid : {w::kNewWindow2, w::kNewWindow3, w::kWindowClosing, w::kFileDownload}) {
        const w::EventReply reply = mapper.Dispatch(Event(dispid, 0, L"http://b/"));
        EXPECT_TRUE(reply.bHasCancel && reply.bCancel) << dispid;
    }
    EXPECT_TRUE(events.calls.empty());
    // Resume() ends the muting, but a blank page still on its way would go on being swallowed.
    // Here its completion has already come, so nothing is left to wait for.
    mapper.Resume();
    // The blank page completed while muted: a blank page the view loads later is reported.
    mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"about:blank"));
    mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"http://a/"));
    EXPECT_EQ(events.calls,
              (std::vector<Call>{{"before", L"about:blank"}, {"before", L"http://a/"}}));
}

TEST_F(MapperTest, TheBlankPageOfAReleaseArrivingLateIsStillSwallowed) {
    // The control sends the blank page's events after the next load has begun.
    mapper.Release();
    // Resumed before any event of the blank page came in, so the mapper must still recognise them
    // by their address and frame while it reports those of the new load.
    mapper.Resume();
    mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"http://a/"));
    mapper.Dispatch(Event(w::kBeforeNavigate2, kTop, L"about:blank"));
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"about:blank"));
    mapper.Dispatch(Event(w::kDocumentComplete, kInnerA, L"about:blank"));  // not the top's
    // This completion of the top frame is the last event owed by the release; it is swallowed and
    // ends the waiting. The inner frame's completion before it had the same address but was
    // reported and did not end anything.
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"about:blank"));
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"http://a/"));
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"about:blank"));  // a later one is
    // Of the seven events the three that belong to the released page's blank page are dropped: its
    // before-navigate, its commit and its completion in the top frame.
    ASSERT_EQ(events.calls.size(), 4u);
    EXPECT_EQ(events.calls[0], (Call{"before", L"http://a/"}));
    EXPECT_EQ(events.calls[1].kind, "complete");
    EXPECT_NE(events.calls[1].frame, kMainFrame);
    EXPECT_EQ(events.calls[2], (Call{"commit", L"http://a/", kMainFrame}));
    EXPECT_EQ(events.calls[3], (Call{"complete", L"about:blank", kMainFrame}));

    // A release whose blank page is replaced before it completes ends with that commit.
    events.calls.clear();
    mapper.Release();
    mapper.Resume();
    // A commit of another address in the top frame shows that the awaited blank page will not
    // complete any more. Were the waiting to go on, the about:blank completion after it would be
    // lost.
    mapper.Dispatch(Event(w::kNavigateComplete2, kTop, L"http://b/"));
    mapper.Dispatch(Event(w::kDocumentComplete, kTop, L"about:blank"));
    EXPECT_EQ(events.calls, (std::vector<Call>{{"commit", L"http://b/", kMainFrame},
                                               {"complete", L"about:blank", kMainFrame}}));
}

TEST_F(MapperTest, OtherEventsAreLeftAlone) {
    // The events carry a top frame and an address like those that are handled, so the id alone
    // must be the reason for leaving them. The reply then has no cancel to write back to the
    // control.
    for (int32_t dispid : {0, 102, 104, 105, 106, 253, 282, -5512}) {
        const w::EventReply reply = mapper.Dispatch(Event(dispid, kTop, L"http://a/"));
        EXPECT_FALSE(reply.bHasCancel) << dispid;
    }
    EXPECT_TRUE(events.calls.empty());
}

TEST(BrowserCommandKeys, TheControlsWindowsDialogsAndZoomAreSwallowedEditingIsNot) {
    struct Case {
        uint32_t key;
        bool bCtrl;
        bool bAlt;
        bool bSwallowed;
    };
    // The same key changes sides with its modifiers: 'N' is swallowed with Ctrl but not alone, and
    // 0x25 with Alt but neither alone nor with Ctrl. Two keys, 0xA6 and 0xAC, are swallowed
    // without any modifier. Ctrl and Alt together count as typing, so a check for Ctrl must also
    // look at Alt or AltGr characters would be lost.
    const Case cases[] = {
        {'N', true, false, true},
        {'P', true, false, true},
        {'F', true, false, true},
        {'O', true, false, true},
        {'L', true, false, true},
        {0xBB, true, false, true},
        {0x6D, true, false, true},
        {'0', true, false, true},
        {0x25, false, true, true},
        {0x27, false, true, true},
        {0xA6, false, false, true},
        {0xAC, false, false, true},
        // Editing, focus and reload stay with the control.
        {'C', true, false, false},
        {'V', true, false, false},
        {'X', true, false, false},
        {'Z', true, false, false},
        {'A', true, false, false},
        {0x09, false, false, false},
        {0x0D, false, false, false},
        {0x74, false, false, false},
        {0x74, true, false, false},
        {0xA8, false, false, false},
        {0x08, false, false, false},
        {0x2E, false, false, false},
        // Typing: the letters alone, and with AltGr (Ctrl and Alt together).
        {'N', false, false, false},
        {'P', false, false, false},
        {'E', true, true, false},
        {0x25, false, false, false},
        {0x25, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w::IsBrowserCommandKey(c.key, c.bCtrl, c.bAlt), c.bSwallowed)
            << std::hex << c.key << " ctrl " << c.bCtrl << " alt " << c.bAlt;
    }
}

// The result is scheme, host and port with a single slash as the path. The scheme is lowered while
// the host keeps its case; user information is dropped and the port is kept.
TEST(CookieAddress, TheHostsOwnAddressOrNothing) {
    struct Case {
        std::wstring address;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"http://example.com/path/page?q=1#f", L"http://example.com/"},
        {L"http://127.0.0.1:8080/x", L"http://127.0.0.1:8080/"},
        {L"HTTPS://Example.com", L"https://Example.com/"},
        {L"http://user:pw@host:81/p", L"http://host:81/"},
        {L"http://host?q=/x", L"http://host/"},
        {L"http://host\\evil.com/", L"http://host/"},
        {L"http://[::1]:8080/", L"http://[::1]:8080/"},
        {L"http://游戏.example/", L"http://游戏.example/"},
        {L"http:///path", L""},
        {L"http://", L""},
        {L"http://:80/", L""},
        {L"http://host:/", L""},
        {L"http://user@/", L""},
        {L"http://ho st/", L""},
        {L"http://host;domain=.com/", L""},
        {L"ftp://host/", L""},
        {L"file:///C:/x", L""},
        {L"example.com/path", L""},
        {L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w::CookieAddressOf(c.address), c.expected)
            << std::string(c.address.begin(), c.address.end());
    }
}

// The data ends at the first semicolon: "v; expires=..." leaves "v", and text that begins with one
// leaves nothing. An equals sign is no separator, so "a=b" stays whole.
TEST(CookieData, AttributesAreCutOff) {
    EXPECT_EQ(w::CookieDataOf(L"0123456789abcdef0123456789ab"), L"0123456789abcdef0123456789ab");
    EXPECT_EQ(w::CookieDataOf(L"v; expires=Fri, 01 Jan 2100 00:00:00 GMT; domain=.com"), L"v");
    EXPECT_EQ(w::CookieDataOf(L";path=/"), L"");
    EXPECT_EQ(w::CookieDataOf(L""), L"");
    EXPECT_EQ(w::CookieDataOf(L"a=b"), L"a=b");
}

}  // namespace
