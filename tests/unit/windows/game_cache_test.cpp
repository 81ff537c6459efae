// The game window's cache cleaning: "清理缓存" in the settings menu starts one worker at a
// time, the worker reports back only once the host has finished clearing, and the window then
// forgets it and tells the player. The host's clearing is held open by the test, which ends it
// by calling its done as the user-interface thread would.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "forms/app_messages.h"
#include "platform/menu.h"
#include "window_fixture.h"
#include "windows/form_game.h"

namespace {

using namespace std::chrono_literals;

constexpr UINT kClearCache = 32778;

// Chooses "清理缓存" whenever a menu opens.
class ClearCacheMenus : public IMenuSystem {
public:
    UINT TrackPopup(const MenuObject&, UINT, POINT, HWND) override { return kClearCache; }
};

class GameCacheTest : public WindowTest {
protected:
    GameCacheTest() : m_previousMenus(SetMenuSystem(&menus)) {
        game = std::make_unique<CFormGame>(host);
        Track(*game);
        game->SetRect(RECT{0, 0, 1250, 700});
        game->Init(L"http://game/play?wd_entergame=1");
        game->FillWorkArea();
    }
    ~GameCacheTest() override {
        game.reset();
        SetMenuSystem(m_previousMenus);
    }

    HWND Game() { return game->GetHwnd(); }

    // Waits until the host has been asked to clear count times; the done callbacks so far.
    std::vector<std::function<void()>> WaitForClears(size_t count) {
        std::unique_lock<std::mutex> guard(host.cacheLock);
        host.cacheCleared.wait_for(guard, 5s, [&] { return host.cacheClears.size() >= count; });
        return host.cacheClears;
    }
    // Waits until count cleaning threads have ended; true when they have.
    bool WaitForCleanersEnded(size_t count) {
        std::unique_lock<std::mutex> guard(host.cacheLock);
        return host.cacheCleared.wait_for(guard, 5s, [&] { return host.cleanersEnded >= count; });
    }
    size_t ClearsAskedFor() {
        std::lock_guard<std::mutex> guard(host.cacheLock);
        return host.cacheClears.size();
    }

    // The queued completion messages.
    std::vector<MSG> Completions() {
        std::vector<MSG> found;
        for (const MSG& m : PostedMessages()) {
            if (m.message == WM_GAME_CACHECLEARED) {
                found.push_back(m);
            }
        }
        return found;
    }
    std::vector<MSG> WaitForCompletion() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        std::vector<MSG> found = Completions();
        while (found.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
            found = Completions();
        }
        return found;
    }

    ClearCacheMenus menus;
    std::unique_ptr<CFormGame> game;

private:
    IMenuSystem* m_previousMenus;
};

TEST_F(GameCacheTest, TwoChoicesInQuickSuccessionCleanOnceAndTellThePlayerOnce) {
    EXPECT_TRUE(game->ShowSettingsMenu());
    EXPECT_TRUE(game->ShowSettingsMenu());
    std::vector<std::function<void()>> clears = WaitForClears(1);
    ASSERT_EQ(clears.size(), 1u);

    // While the host is still clearing, nothing is reported and no second worker starts (a
    // worker's first step is to ask the host to clear; the count is checked again at the end,
    // once every worker has ended).
    EXPECT_EQ(ClearsAskedFor(), 1u);
    EXPECT_TRUE(Completions().empty());
    EXPECT_TRUE(game->ShowSettingsMenu());
    EXPECT_EQ(ClearsAskedFor(), 1u);

    clears[0]();
    const std::vector<MSG> done = WaitForCompletion();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].hwnd, Game());
    EXPECT_EQ(done[0].wParam, 0u);
    EXPECT_EQ(done[0].lParam, 0);
    EXPECT_TRUE(windows.messageBoxTexts.empty());

    windows.DeliverPosted();
    ASSERT_EQ(windows.messageBoxTexts.size(), 1u);
    EXPECT_EQ(windows.messageBoxTexts[0], L"缓存清理完毕！");
    EXPECT_EQ(windows.messageBoxCaptions.at(0), L"提示");
    const FakeWindowSystem::Call* box = windows.Last("MessageBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->window, Game());
    ASSERT_EQ(box->args.size(), 1u);
    EXPECT_EQ(box->args[0], static_cast<intptr_t>(MB_OK));

    // The worker is forgotten: the next choice cleans again.
    EXPECT_TRUE(game->ShowSettingsMenu());
    clears = WaitForClears(2);
    ASSERT_EQ(clears.size(), 2u);
    clears[1]();
    ASSERT_EQ(WaitForCompletion().size(), 1u);
    windows.DeliverPosted();
    EXPECT_EQ(windows.messageBoxTexts.size(), 2u);

    // The form's release joins what it still holds; every worker that ever ran has asked once.
    game.reset();
    ASSERT_TRUE(WaitForCleanersEnded(2));
    EXPECT_EQ(ClearsAskedFor(), 2u);
}

// A host that clears on the worker's own thread and calls done before the worker waits.
struct ClearingAtOnceHost : TestHost {
    void ClearCaches(std::function<void()> done) override { done(); }
};

class GameCacheAtOnceTest : public GameCacheTest {
protected:
    GameCacheAtOnceTest() {
        quick = std::make_unique<CFormGame>(quickHost);
        Track(*quick);
        quick->SetRect(RECT{0, 0, 1250, 700});
        quick->Init(L"http://game/play?wd_entergame=1");
    }
    ~GameCacheAtOnceTest() override { quick.reset(); }

    ClearingAtOnceHost quickHost;
    std::unique_ptr<CFormGame> quick;
};

TEST_F(GameCacheAtOnceTest, AClearingThatEndsAtOnceIsReportedAsWell) {
    quick->StartCacheCleaner();
    const std::vector<MSG> done = WaitForCompletion();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].hwnd, quick->GetHwnd());
    windows.DeliverPosted();
    EXPECT_EQ(windows.messageBoxTexts, std::vector<std::wstring>{L"缓存清理完毕！"});
}

TEST_F(GameCacheTest, AFormReleasedWhileTheCacheIsClearingLeavesNoWorkerBehind) {
    game->StartCacheCleaner();
    std::vector<std::function<void()>> clears = WaitForClears(1);
    ASSERT_EQ(clears.size(), 1u);

    // The window goes and its form is released while the clearing has not ended: the release
    // does not wait for the clearing, and the worker reports nothing.
    windows.DestroyWindow(Game());
    auto released = std::make_shared<std::promise<void>>();
    std::future<void> hasReleased = released->get_future();
    // Released on a thread of its own, so that a release that waits for good fails the test
    // instead of hanging it.
    std::thread([form = std::move(game), released]() mutable {
        form.reset();
        released->set_value();
    }).detach();
    ASSERT_EQ(hasReleased.wait_for(2s), std::future_status::ready)
        << "the release waits for the clearing to end";
    EXPECT_TRUE(Completions().empty());

    // The clearing's end, arriving later, finds nothing freed: once the worker has ended it
    // has posted nothing.
    clears[0]();
    ASSERT_TRUE(WaitForCleanersEnded(1));
    EXPECT_TRUE(Completions().empty());
    EXPECT_TRUE(windows.messageBoxTexts.empty());
}

TEST_F(GameCacheTest, ACompletionForAWindowThatIsGoneIsLost) {
    game->StartCacheCleaner();
    std::vector<std::function<void()>> clears = WaitForClears(1);
    ASSERT_EQ(clears.size(), 1u);
    windows.DestroyWindow(Game());
    clears[0]();
    ASSERT_EQ(WaitForCompletion().size(), 1u);
    windows.DeliverPosted();
    EXPECT_TRUE(windows.messageBoxTexts.empty());
    game.reset();
}

}  // namespace
