#include "browser/new_window_gate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Step {
    char what;  // 'u' a request without a gesture, 'g' one with, 'l' a new page load
    int64_t atMs;
    bool bAdmitted;  // for requests
};

void RunSteps(const char* name, const std::vector<Step>& steps) {
    SCOPED_TRACE(name);
    CNewWindowGate gate;
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        if (step.what == 'l') {
            gate.OnPageLoad();
        } else {
            EXPECT_EQ(gate.Admit(step.what == 'g', step.atMs), step.bAdmitted);
        }
    }
}

TEST(NewWindowGate, BoundsPerLoadAndPerSecond) {
    RunSteps("one a second without a gesture", {{'u', 0, true},
                                                {'u', 0, false},
                                                {'u', 999, false},
                                                {'u', 1000, true},
                                                {'u', 1500, false},
                                                {'u', 2000, true}});
    RunSteps("three a page load, then none however long the page waits", {{'u', 0, true},
                                                                          {'u', 1000, true},
                                                                          {'u', 2000, true},
                                                                          {'u', 3000, false},
                                                                          {'u', 600000, false},
                                                                          {'l', 0, false},
                                                                          {'u', 600001, true}});
    RunSteps(
        "refused requests do not count",
        {{'u', 0, true}, {'u', 10, false}, {'u', 20, false}, {'u', 1000, true}, {'u', 2000, true}});
    RunSteps("a reload loop gets one a second", {{'l', 0, false},
                                                 {'u', 0, true},
                                                 {'l', 0, false},
                                                 {'u', 1, false},
                                                 {'l', 0, false},
                                                 {'u', 1000, true}});
    RunSteps("gestures: four a second, no bound per load", {{'g', 0, true},
                                                            {'g', 0, true},
                                                            {'g', 1, true},
                                                            {'g', 2, true},
                                                            {'g', 3, false},
                                                            {'g', 1000, true},
                                                            {'g', 1001, true},
                                                            {'g', 1002, true},
                                                            {'g', 1003, true},
                                                            {'g', 1004, false},
                                                            {'g', 5000, true},
                                                            {'g', 6000, true},
                                                            {'g', 7000, true},
                                                            {'g', 8000, true},
                                                            {'g', 9000, true}});
    RunSteps("the two bounds are apart", {{'u', 0, true},
                                          {'g', 0, true},
                                          {'g', 0, true},
                                          {'u', 0, false},
                                          {'g', 0, true},
                                          {'g', 0, true},
                                          {'g', 0, false}});
    RunSteps("a clock that goes back admits again rather than never",
             {{'u', 5000, true}, {'u', 100, true}, {'u', 100, false}});
}

}  // namespace
