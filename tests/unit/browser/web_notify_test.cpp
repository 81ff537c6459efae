/*
 * Checks an event source whose handlers are bound as an object and a member function, which Fire
 * calls with three plain arguments and which the source deletes at its end. Subscribers append
 * their calls to a log vector that is then compared whole, so order, count and arguments are
 * tested together. The last test swaps in a handler class that counts its own destruction.
 */
#include "browser/web_notify.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Call {
    int nSubscriber;
    unsigned nCode;
    unsigned nWparam;
    intptr_t nLparam;
    bool operator==(const Call&) const = default;
};

struct Subscriber {
    int nId = 0;
    std::vector<Call>* pLog = nullptr;
    void OnWebNotify(unsigned code, unsigned wparam, intptr_t lparam) {
        pLog->push_back({nId, code, wparam, lparam});
    }
};

TEST(WebNotify, FireWithoutHandlersDoesNothing) {
    CWebNotify source;
    source.Fire(WN_DOCUMENT_COMPLETE, 0, 0);
}

TEST(WebNotify, HandlersRunOnceEachInSubscriptionOrderWithArgumentsUnchanged) {
    std::vector<Call> log;
    Subscriber first{1, &log};
    Subscriber second{2, &log};
    CWebNotify source;
    source.AddHandler(&first, &Subscriber::OnWebNotify);
    source.AddHandler(&second, &Subscriber::OnWebNotify);

    // A pointer travels in lparam, so every bit of it must arrive.
    const intptr_t lparam = INTPTR_MIN + 0x1234;
    // INTPTR_MIN + 0x1234 sets the top bit and some low ones, so a cut to 32 bits on a 64-bit
    // build would show.
    source.Fire(WN_OPEN_EXTERNAL, 0xFFFFFFFFu, lparam);

    const std::vector<Call> expected = {{1, WN_OPEN_EXTERNAL, 0xFFFFFFFFu, lparam},
                                        {2, WN_OPEN_EXTERNAL, 0xFFFFFFFFu, lparam}};
    EXPECT_EQ(log, expected);
}

TEST(WebNotify, HandlerAddedDuringFireWaitsForTheNextFire) {
    std::vector<Call> log;
    Subscriber late{2, &log};
    struct Adder {
        CWebNotify* pSource;
        Subscriber* pLate;
        std::vector<Call>* pLog;
        void OnWebNotify(unsigned code, unsigned wparam, intptr_t lparam) {
            pLog->push_back({1, code, wparam, lparam});
            pSource->AddHandler(pLate, &Subscriber::OnWebNotify);
        }
    };
    CWebNotify source;
    Adder adder{&source, &late, &log};
    source.AddHandler(&adder, &Adder::OnWebNotify);

    source.Fire(WN_BEFORE_NAVIGATE, 0, 0);
    ASSERT_EQ(log.size(), 1u);
    log.clear();
    // This Fire makes the adder subscribe the late one a second time, and that addition waits in
    // turn, so the late one is called just once here.
    source.Fire(WN_TITLE_CHANGE, 0, 0);
    const std::vector<Call> expected = {{1, WN_TITLE_CHANGE, 0, 0}, {2, WN_TITLE_CHANGE, 0, 0}};
    EXPECT_EQ(log, expected);
}

// Of the three additions just the last has both an object and a member function, so a single call
// is expected and neither null is called through.
TEST(WebNotify, NullSubscriberOrMemberIsSkipped) {
    std::vector<Call> log;
    Subscriber last{3, &log};
    CWebNotify source;
    source.AddHandler(static_cast<Subscriber*>(nullptr), &Subscriber::OnWebNotify);
    source.AddHandler(&last,
                      static_cast<void (Subscriber::*)(unsigned, unsigned, intptr_t)>(nullptr));
    source.AddHandler(&last, &Subscriber::OnWebNotify);
    source.Fire(WN_NAVIGATE_ERROR, 0, 5);
    const std::vector<Call> expected = {{3, WN_NAVIGATE_ERROR, 0, 5}};
    EXPECT_EQ(log, expected);
}

int g_nDestroyed = 0;

template <class T, class PMF>
class CountedHandler : public CCWebNotifyEventHandler<T, PMF> {
public:
    using CCWebNotifyEventHandler<T, PMF>::CCWebNotifyEventHandler;
    ~CountedHandler() override { ++g_nDestroyed; }
};

TEST(WebNotify, DestroyingTheSourceDeletesEveryHandler) {
    std::vector<Call> log;
    Subscriber subscriber{1, &log};
    g_nDestroyed = 0;
    {
        CFEvent<CountedHandler, FCWebNotifyEventHandler, ICWebNotifyEventHandler> source;
        source.AddHandler(&subscriber, &Subscriber::OnWebNotify);
        // The same pair added twice is not merged: it makes two handlers, hence two calls and two
        // deletions when the block ends.
        source.AddHandler(&subscriber, &Subscriber::OnWebNotify);
        source.Fire(WN_NAVIGATE_COMPLETE, 0, 0);
        EXPECT_EQ(g_nDestroyed, 0);
    }
    EXPECT_EQ(g_nDestroyed, 2);
    EXPECT_EQ(log.size(), 2u);
}

}  // namespace
