// When a lost page is reloaded by itself and when the player is asked.
#include "browser/page_recovery.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr PageLossAction R = PageLossAction::kReload;
constexpr PageLossAction A = PageLossAction::kAskPlayer;

struct LossCase {
    const char* what;
    std::vector<int64_t> losses;  // times of successive losses, ms
    std::vector<PageLossAction> actions;
};

TEST(PageRecovery, ReloadsOnceThenAsksWithinTheShortTime) {
    const int64_t s = CPageRecovery::kShortTimeMs;
    const std::vector<LossCase> cases = {
        {"a first loss reloads", {1000}, {R}},
        {"a loss at once after the reload asks", {1000, 1001}, {R, A}},
        {"the last moment of the short time still asks", {1000, 1000 + s - 1}, {R, A}},
        {"a loss after the short time reloads again", {1000, 1000 + s}, {R, R}},
        // Asking does not start a new short time: the retry the player clicked does not earn
        // the page a reload of its own, but the short time of the automatic one still ends.
        {"repeated losses keep asking until the short time ends",
         {0, 10, 20, s - 1, s, s + 5},
         {R, A, A, A, R, A}},
        {"a page that lives long between losses is always reloaded",
         {0, 2 * s, 4 * s, 6 * s},
         {R, R, R, R}},
        {"the clock may start anywhere", {-5 * s, -5 * s + 1}, {R, A}},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.what);
        CPageRecovery recovery;
        std::vector<PageLossAction> got;
        for (int64_t t : c.losses) {
            got.push_back(recovery.OnPageGone(t));
        }
        EXPECT_EQ(got, c.actions);
    }
}

TEST(PageRecovery, TheShortTimeIsTheOwnersChoice) {
    CPageRecovery never(0);
    EXPECT_EQ(never.OnPageGone(5), R);
    EXPECT_EQ(never.OnPageGone(5), R);
    CPageRecovery longer(100);
    EXPECT_EQ(longer.OnPageGone(0), R);
    EXPECT_EQ(longer.OnPageGone(99), A);
    EXPECT_EQ(longer.OnPageGone(100), R);
}

TEST(PageRecovery, TheClockMovesForward) {
    const int64_t a = CPageRecovery::NowMs();
    const int64_t b = CPageRecovery::NowMs();
    EXPECT_LE(a, b);
}

}  // namespace
