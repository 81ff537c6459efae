// When a page load that shows nothing yet is given up.
#include "util/load_watch.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One scenario: steps drive a fresh watch, then Expired is asked once at the time "at". Times are
// passed in as plain numbers, so no case has to wait.
struct Case {
    const char* what;
    std::function<void(CLoadWatch&)> steps;
    int64_t at;
    bool expired;
};

// The bound is 15000 after the latest start or progress, and reaching it counts: started at 1000,
// a load is alive at 15999 and expired at 16000.
TEST(LoadWatch, GivesUpOnlyALoadWithoutProgressForTheBound) {
    const Case cases[] = {
        {"nothing watched", [](CLoadWatch&) {}, 1000000, false},
        {"just under the bound", [](CLoadWatch& w) { w.Start(1000); }, 1000 + 14999, false},
        {"at the bound", [](CLoadWatch& w) { w.Start(1000); }, 1000 + 15000, true},
        {"progress moves the bound",
         [](CLoadWatch& w) {
             w.Start(1000);
             w.Progress(10000);
         },
         10000 + 14999, false},
        {"progress, then silence",
         [](CLoadWatch& w) {
             w.Start(1000);
             w.Progress(10000);
         },
         25000, true},
        {"a slow load that keeps moving",
         [](CLoadWatch& w) {
             w.Start(0);
             // Each gap of 14000 stays under the bound. At 150000 only 10000 have passed since the
             // last progress, though the load is ten times older than the bound.
             for (int64_t t = 14000; t <= 140000; t += 14000) {
                 w.Progress(t);
             }
         },
         150000, false},
        {"committed: no longer watched",
         [](CLoadWatch& w) {
             w.Start(0);
             w.Stop();
         },
         100000, false},
        {"progress after the stop does not watch again",
         [](CLoadWatch& w) {
             w.Start(0);
             w.Stop();
             w.Progress(1000);
         },
         100000, false},
        {"a new load starts afresh",
         [](CLoadWatch& w) {
             w.Start(0);
             // The second start replaces the first: at 30000 its load is 10000 old, while counting
             // from 0 would have expired.
             w.Start(20000);
         },
         30000, false},
        {"a clock that goes back",
         [](CLoadWatch& w) {
             // The time asked about lies before the start, and a negative age must not count as
             // expired.
             w.Start(50000);
             w.Progress(10000);
         },
         20000, false},
        {"progress from the past does not move the bound back",
         [](CLoadWatch& w) {
             w.Start(50000);
             // Counted from the start at 50000, the bound falls exactly on 65000.
             w.Progress(10000);
         },
         65000, true},
    };
    for (const Case& c : cases) {
        CLoadWatch watch;
        c.steps(watch);
        EXPECT_EQ(watch.Expired(c.at), c.expired) << c.what;
    }
}

}  // namespace
