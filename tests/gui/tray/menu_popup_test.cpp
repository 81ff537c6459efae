// Popup menus from the program's menu resources, shown on the X server and chosen or
// dismissed with xdotool while TrackPopupMenu waits.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "platform/menu.h"
#include "recorder.h"
#include "session.h"

// Last: Xlib's macros (None, Bool, Status) would meet the names above.
#include <X11/Xlib.h>

namespace guitest {
namespace {

// What was on the screen while the menu was up.
struct Seen {
    // Stays false when no menu was ever mapped, which tells a menu that never came up from one
    // that was dismissed.
    bool shown = false;
    GdkRectangle menu{0, 0, 0, 0};
    // Labels and items are filled in the same pass, so one index names the same menu item in both.
    std::vector<std::string> labels;
    std::vector<GdkRectangle> items;  // on the screen
};

// GTK puts a popup menu into a toplevel window of its own, so the menu is found as the child of a
// mapped toplevel. The result is borrowed: only the list is freed here, and the widget belongs to
// GTK.
GtkWidget* VisibleMenu() {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) {
        GtkWidget* window = GTK_WIDGET(w->data);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (gtk_widget_get_mapped(window) && child && GTK_IS_MENU(child)) {
            found = child;
        }
    }
    g_list_free(windows);
    return found;
}

// Shows the first popup of menu resource id at point and, once it is on the screen, runs the
// xdotool command that act makes from what is seen. Returns TrackPopupMenu's result.
class MenuRun {
public:
    using Act = std::function<std::vector<std::string>(const Seen&)>;

    // TrackPopupMenu does not return until the menu is gone, so everything done to the menu
    // happens in Look, called by a timer from the main loop that runs meanwhile. Returns -1, with
    // a test failure, when the resource has no popup.
    int32_t Show(uint32_t id, POINT point, UINT flags, HWND owner, Act act) {
        m_act = std::move(act);
        HMENU bar = LoadMenu(nullptr, id);
        HMENU popup = GetSubMenu(bar, 0);
        // Destroying a menu destroys its submenus too, so the popup is detached from the bar
        // first. From then on it belongs to this method, which destroys it after use.
        RemoveMenu(bar, 0, MF_BYPOSITION);
        DestroyMenu(bar);
        if (!popup) {
            ADD_FAILURE() << "menu " << id << " has no popup";
            return -1;
        }
        // The timer holds a bare pointer to this object, so it must be removed before Show
        // returns. Look never ends it by itself, which keeps the id valid for g_source_remove.
        const guint watch = g_timeout_add(20, &MenuRun::Look, this);
        const int32_t result = TrackPopupMenu(popup, flags, point.x, point.y, 0, owner, nullptr);
        g_source_remove(watch);
        DestroyMenu(popup);
        // A tool still running could send its remaining keys or clicks to the next test's menu.
        WaitUntil([&] { return m_tool.Ended(); });
        return result;
    }

    Seen seen;

private:
    static gboolean Look(gpointer self) {
        auto* run = static_cast<MenuRun*>(self);
        GtkWidget* menu = VisibleMenu();
        if (!menu) {
            return G_SOURCE_CONTINUE;
        }
        // The tool is started once, on the first tick that sees the menu; later ticks only count.
        // At 20 ms each, 400 ticks give the tool about 8 seconds.
        if (run->seen.shown) {
            // Still up long after the tool has acted: end it so that the test can fail.
            if (++run->m_ticksAfter > 400) {
                gtk_menu_popdown(GTK_MENU(menu));
            }
            return G_SOURCE_CONTINUE;
        }
        // The origin is taken from the menu's toplevel window and is in screen coordinates. Item
        // positions are translated to that same toplevel, so adding the two gives screen positions
        // that xdotool can use: an origin of 300 and an offset of 5 make 305.
        GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(menu));
        int x = 0;
        int y = 0;
        gdk_window_get_origin(window, &x, &y);
        run->seen.shown = true;
        run->seen.menu = {x, y, gdk_window_get_width(window), gdk_window_get_height(window)};
        GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* c = children; c; c = c->next) {
            GtkWidget* item = GTK_WIDGET(c->data);
            GtkAllocation a;
            gtk_widget_get_allocation(item, &a);
            int ix = 0;
            int iy = 0;
            gtk_widget_translate_coordinates(item, gtk_widget_get_toplevel(menu), 0, 0, &ix, &iy);
            run->seen.items.push_back({x + ix, y + iy, a.width, a.height});
            run->seen.labels.emplace_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item)));
        }
        g_list_free(children);
        // The action runs only now that seen is complete, since it may compute its click from the
        // item rectangles.
        run->m_tool = Process(run->m_act(run->seen));
        return G_SOURCE_CONTINUE;
    }

    Act m_act;
    Process m_tool;
    int m_ticksAfter = 0;
};

// Puts the xdotool command in front of the key names, so {"Escape"} becomes "xdotool key --delay
// 60 Escape". The delay leaves the menu 60 ms to handle each key before the next.
std::vector<std::string> Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"xdotool", "key", "--delay", "60"});
    return keys;
}

// One xdotool call runs the chained commands in order. The pause lets the menu notice the pointer
// over the item before the button goes down.
std::vector<std::string> ClickAt(int x, int y) {
    return {"xdotool", "mousemove", std::to_string(x), std::to_string(y),
            "sleep",   "0.1",       "click",           "1"};
}

// Puts the desktop menu backend in place for each test and restores the previous one afterwards.
// The recorder is a member, so it is the window system from before SetUp until after TearDown.
class PopupMenuTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = SetMenuSystem(&platform::menu::DesktopMenuSystem()); }
    void TearDown() override { SetMenuSystem(m_previous); }

    PostRecorder m_posts;
    IMenuSystem* m_previous = nullptr;
};

TEST_F(PopupMenuTest, TheKeyboardChoosesAnItemOfTheTrayMenu) {
    MenuRun run;
    // The first Down selects the first item and the second Down the next one, so Return chooses
    // the second label, whose command is 32782.
    const int32_t chosen =
        run.Show(156, {300, 200}, TPM_RETURNCMD | TPM_RIGHTBUTTON, FakeWindow(1), [](const Seen&) {
            return Keys({"Down", "Down", "Return"});
        });
    EXPECT_EQ(chosen, 32782);
    ASSERT_TRUE(run.seen.shown);
    EXPECT_EQ(run.seen.labels, (std::vector<std::string>{"打开", "退出"}));
    // The point is the menu's top-left corner.
    EXPECT_EQ(run.seen.menu.x, 300);
    EXPECT_EQ(run.seen.menu.y, 200);
    // With TPM_RETURNCMD the command is only returned, so nothing may reach the owner window.
    EXPECT_EQ(m_posts.Count(), 0u);
}

TEST_F(PopupMenuTest, AClickChoosesAnItemOfTheSettingsMenu) {
    MenuRun run;
    const int32_t chosen = run.Show(
        149, {400, 300}, TPM_RETURNCMD | TPM_RIGHTBUTTON, FakeWindow(1), [](const Seen& seen) {
            // Index 1 is the second item. Its centre is computed from the rectangle seen on the
            // screen, so the test does not depend on font or theme sizes.
            const GdkRectangle& item = seen.items.at(1);
            return ClickAt(item.x + item.width / 2, item.y + item.height / 2);
        });
    EXPECT_EQ(chosen, 32778);
    EXPECT_EQ(run.seen.labels, (std::vector<std::string>{"刷新", "清理缓存"}));
}

TEST_F(PopupMenuTest, EscapeDismissesTheMenu) {
    MenuRun run;
    EXPECT_EQ(run.Show(156, {300, 200}, TPM_RETURNCMD | TPM_RIGHTBUTTON, FakeWindow(1),
                       [](const Seen&) { return Keys({"Escape"}); }),
              0);
    EXPECT_TRUE(run.seen.shown);
}

TEST_F(PopupMenuTest, AClickElsewhereDismissesTheMenu) {
    MenuRun run;
    EXPECT_EQ(run.Show(149, {100, 100}, TPM_RETURNCMD | TPM_RIGHTBUTTON, FakeWindow(1),
                       [](const Seen&) { return ClickAt(1000, 700); }),
              0);
    EXPECT_TRUE(run.seen.shown);
}

TEST_F(PopupMenuTest, AMenuAtTheScreensCornerStaysOnTheScreen) {
    MenuRun run;
    // On the 1280x800 screen that StartSession sets up, this is the last pixel, so a menu with its
    // top-left corner there would lie almost wholly outside and has to be moved.
    run.Show(156, {1279, 799}, TPM_RETURNCMD | TPM_RIGHTBUTTON, FakeWindow(1),
             [](const Seen&) { return Keys({"Escape"}); });
    ASSERT_TRUE(run.seen.shown);
    EXPECT_GE(run.seen.menu.x, 0);
    EXPECT_GE(run.seen.menu.y, 0);
    EXPECT_LE(run.seen.menu.x + run.seen.menu.width, 1280);
    EXPECT_LE(run.seen.menu.y + run.seen.menu.height, 800);
}

TEST_F(PopupMenuTest, WithoutReturningTheCommandItIsPostedToTheOwner) {
    MenuRun run;
    // Without TPM_RETURNCMD the result only tells success, so it is 1 and not the command. The
    // command, 32781 for the first item, arrives as a WM_COMMAND post instead.
    EXPECT_EQ(run.Show(156, {300, 200}, TPM_RIGHTBUTTON, FakeWindow(3),
                       [](const Seen&) {
                           return Keys({"Down", "Return"});
                       }),
              1);
    const std::vector<PostRecorder::Posted> posted = m_posts.Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].window, FakeWindow(3));
    EXPECT_EQ(posted[0].message, WM_COMMAND);
    EXPECT_EQ(posted[0].wParam, 32781u);
}

// Another client that holds the pointer: a connection of its own to the X server.
class PointerHolder {
public:
    // X grabs belong to a client connection, so a grab made through GTK's own connection would not
    // keep GTK from the pointer. A failed open leaves null, which Grab reports as false.
    PointerHolder() : m_display(XOpenDisplay(nullptr)) {}
    ~PointerHolder() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    PointerHolder(const PointerHolder&) = delete;
    PointerHolder& operator=(const PointerHolder&) = delete;

    bool Grab() {
        if (!m_display) {
            return false;
        }
        const int result =
            XGrabPointer(m_display, DefaultRootWindow(m_display), False, ButtonPressMask,
                         GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
        XSync(m_display, False);
        return result == GrabSuccess;
    }
    void Release() {
        // Xlib only queues this request. Without the XSync after it, the release might not reach
        // the server while the test waits for the menu.
        XUngrabPointer(m_display, CurrentTime);
        XSync(m_display, False);
    }
    // Releases the pointer after the delay, while the main context turns.
    void ReleaseAfter(guint ms) {
        // The callback holds a bare pointer and runs once, so the holder must outlive the delay or
        // the turning of the main context.
        g_timeout_add(
            ms,
            [](gpointer self) -> gboolean {
                static_cast<PointerHolder*>(self)->Release();
                return G_SOURCE_REMOVE;
            },
            this);
    }

private:
    Display* m_display;
};

TEST_F(PopupMenuTest, TheMenuComesUpOnceAnotherClientLetsThePointerGo) {
    PointerHolder holder;
    ASSERT_TRUE(holder.Grab());
    holder.ReleaseAfter(300);
    MenuRun run;
    // The pointer is still held when the menu is asked for, so this passes only if the backend
    // keeps trying until the release after 300 ms.
    EXPECT_EQ(run.Show(156, {300, 200}, TPM_RETURNCMD | TPM_RIGHTBUTTON, FakeWindow(1),
                       [](const Seen&) {
                           return Keys({"Down", "Return"});
                       }),
              32781);
    EXPECT_TRUE(run.seen.shown);
}

TEST_F(PopupMenuTest, AMenuThatNeverGetsThePointerIsDismissed) {
    PointerHolder holder;
    ASSERT_TRUE(holder.Grab());
    MenuRun run;
    // The call must end by itself with 0, since no tool is started: Look never finds a mapped
    // menu, so the keys below are not sent.
    EXPECT_EQ(run.Show(156, {300, 200}, TPM_RETURNCMD | TPM_RIGHTBUTTON, FakeWindow(1),
                       [](const Seen&) {
                           return Keys({"Down", "Return"});
                       }),
              0);
    EXPECT_FALSE(run.seen.shown);
    holder.Release();
}

}  // namespace
}  // namespace guitest
