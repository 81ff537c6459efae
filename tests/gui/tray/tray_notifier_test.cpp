// The tray icon as a StatusNotifierItem, against the tests' own watcher on a private bus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "forms/app_messages.h"
#include "platform/image.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/tray.h"
#include "recorder.h"
#include "session.h"
#include "watcher.h"

namespace guitest {
namespace {

using ::testing::StartsWith;

// The defaults tie in with the checks further down: number 156 is what Clicks expects back in
// wParam, and icon 151 is the one whose pixels the pixmap test decodes for comparison. Change them
// together.
NOTIFYICONDATAW GameIcon(HWND window, UINT id = 156) {
    NOTIFYICONDATAW data;
    data.cbSize = NOTIFYICONDATAW_SIZE;
    data.hWnd = window;
    data.uID = id;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_GAME_TRAYNOTIFY;
    data.hIcon = LoadIcon(nullptr, 151);
    data.szTip = L"Umbrath";
    return data;
}

std::string StringOf(GVariant* value) {
    std::string text = value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)
                           ? g_variant_get_string(value, nullptr)
                           : "<none>";
    if (value) {
        g_variant_unref(value);
    }
    return text;
}

// Sends the shell's tray calls to the desktop backend for one test. The recorder is a member, so
// it is in place before SetUp and stays until after TearDown; anything posted while icons are
// being removed still lands in it.
class NotifierItemTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = SetTraySystem(&platform::tray::DesktopTraySystem()); }
    void TearDown() override {
        // The icons must go while the desktop backend is still installed, since the deletes are
        // routed to it. Icons that were never accepted, or that the test removed itself, are in
        // the list too, so the result is ignored.
        for (const NOTIFYICONDATAW& icon : m_added) {
            Shell_NotifyIcon(NIM_DELETE, &icon);
        }
        SetTraySystem(m_previous);
    }
    bool Add(const NOTIFYICONDATAW& icon) {
        // Recorded before the attempt, so an icon is cleaned up even if the test stops at a failed
        // assertion right after adding it.
        m_added.push_back(icon);
        return Shell_NotifyIcon(NIM_ADD, &icon);
    }
    // The mouse messages posted for the icon (lParam), after waiting for count of them.
    std::vector<LPARAM> Clicks(size_t count, HWND window) {
        // Running out of time is not reported here: the caller's comparison then sees a list that
        // is too short. Take empties the recorder, so the next call counts only what was posted
        // since, and messages beyond count are returned too, so extra clicks show up.
        WaitUntil([&] { return m_posts.Count() >= count; }, std::chrono::seconds(3));
        std::vector<LPARAM> clicks;
        for (const PostRecorder::Posted& p : m_posts.Take()) {
            EXPECT_EQ(p.window, window);
            EXPECT_EQ(p.message, WM_GAME_TRAYNOTIFY);
            EXPECT_EQ(p.wParam, 156u);
            clicks.push_back(p.lParam);
        }
        return clicks;
    }

    PostRecorder m_posts;
    ITraySystem* m_previous = nullptr;
    std::vector<NOTIFYICONDATAW> m_added;
};

TEST_F(NotifierItemTest, RegistersWithTheWatcherAndTheHostsRequestsReachTheWindow) {
    TestWatcher watcher;
    ASSERT_TRUE(watcher.Serving());
    const HWND window = FakeWindow(1);
    ASSERT_TRUE(Add(GameIcon(window)));

    const std::vector<std::string> names = watcher.Registered();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_THAT(names[0], StartsWith("org.kde.StatusNotifierItem-"));
    const std::string& item = names[0];

    ASSERT_TRUE(watcher.CallItem(item, "Activate", g_variant_new("(ii)", 10, 10)));
    EXPECT_EQ(Clicks(1, window), std::vector<LPARAM>{WM_LBUTTONUP});

    ASSERT_TRUE(watcher.CallItem(item, "ContextMenu", g_variant_new("(ii)", 10, 10)));
    EXPECT_EQ(Clicks(1, window), std::vector<LPARAM>{WM_RBUTTONUP});

    // A second activation within the double-click time is a double click, as the desktop's
    // mouse would report it: the second release comes after the double click.
    ASSERT_TRUE(watcher.CallItem(item, "Activate", g_variant_new("(ii)", 10, 10)));
    ASSERT_TRUE(watcher.CallItem(item, "Activate", g_variant_new("(ii)", 10, 10)));
    // The list starts with a plain release, so the activation made before the context menu request
    // must not count as the first half of this pair.
    EXPECT_EQ(Clicks(3, window),
              (std::vector<LPARAM>{WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));

    // Slower than the double-click time (400 ms here): two clicks.
    ASSERT_TRUE(watcher.CallItem(item, "Activate", g_variant_new("(ii)", 10, 10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ASSERT_TRUE(watcher.CallItem(item, "Activate", g_variant_new("(ii)", 10, 10)));
    // The first of these two follows directly on a double click and is still expected as a plain
    // release: a completed double click must not pair up with the next activation. The pause of
    // 600 ms then keeps the second apart from the first.
    EXPECT_EQ(Clicks(2, window), (std::vector<LPARAM>{WM_LBUTTONUP, WM_LBUTTONUP}));
}

TEST_F(NotifierItemTest, ShowsTheTipAndTheIconInEverySizeAsNetworkOrderArgb) {
    TestWatcher watcher;
    ASSERT_TRUE(Add(GameIcon(FakeWindow(1))));
    ASSERT_EQ(watcher.Registered().size(), 1u);
    const std::string item = watcher.Registered()[0];

    EXPECT_EQ(StringOf(watcher.ItemProperty(item, "Title")), "Umbrath");
    EXPECT_EQ(StringOf(watcher.ItemProperty(item, "Status")), "Active");
    EXPECT_EQ(StringOf(watcher.ItemProperty(item, "Category")), "ApplicationStatus");

    GVariant* isMenu = watcher.ItemProperty(item, "ItemIsMenu");
    ASSERT_NE(isMenu, nullptr);
    // An item that declares itself a mere menu may be opened by the host on a left click, and then
    // Activate would not reach the window.
    EXPECT_FALSE(g_variant_get_boolean(isMenu));
    g_variant_unref(isMenu);

    GVariant* tip = watcher.ItemProperty(item, "ToolTip");
    ASSERT_NE(tip, nullptr);
    // The type is checked first because reading a child with a format that does not match is a
    // programming error in GLib. Child 2 is the title, after the icon name and the pixmaps. Its
    // "&s" pointer borrows from tip, so it is compared before the release.
    ASSERT_TRUE(g_variant_is_of_type(tip, G_VARIANT_TYPE("(sa(iiay)ss)")));
    const gchar* tipTitle = nullptr;
    g_variant_get_child(tip, 2, "&s", &tipTitle);
    EXPECT_STREQ(tipTitle, "Umbrath");
    g_variant_unref(tip);

    GVariant* pixmaps = watcher.ItemProperty(item, "IconPixmap");
    ASSERT_NE(pixmaps, nullptr);
    ASSERT_TRUE(g_variant_is_of_type(pixmaps, G_VARIANT_TYPE("a(iiay)")));
    std::vector<int> widths;
    bool checked16 = false;
    for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i) {
        GVariant* pixmap = g_variant_get_child_value(pixmaps, i);
        gint32 width = 0;
        gint32 height = 0;
        GVariant* bytes = nullptr;
        // "@ay" hands out a new reference to the byte array. The argb pointer below points into
        // it, so bytes is released only at the end of the pass.
        g_variant_get(pixmap, "(ii@ay)", &width, &height, &bytes);
        gsize length = 0;
        const auto* argb =
            static_cast<const uint8_t*>(g_variant_get_fixed_array(bytes, &length, 1));
        EXPECT_EQ(width, height);
        // Four bytes a pixel with no padding between rows: 16 by 16 gives 1024 bytes.
        EXPECT_EQ(length, static_cast<gsize>(width) * static_cast<gsize>(height) * 4);
        widths.push_back(width);
        if (width == 16) {
            // Every pixel as the PNG decoder of the skin sees it (blue, green, red, alpha in
            // memory), in the protocol's order: alpha, red, green, blue.
            CImage image;
            auto png = platform::resources::FindIcon(151, 16);
            ASSERT_TRUE(png);
            ASSERT_TRUE(platform::image::DecodePng(*png, image));
            ASSERT_EQ(image.GetWidth(), 16);
            // Counted rather than checked one by one, so a wrong byte order gives one failure with
            // a number instead of up to 256.
            int differing = 0;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const uint8_t* p = image.GetPixelAddress(x, y);
                    // Rows are packed, so pixel (3, 2) starts at byte (2 * 16 + 3) * 4 = 140. The
                    // decoded image is asked for each address instead, as its row layout is its
                    // own affair.
                    const uint8_t* q = argb + (y * 16 + x) * 4;
                    // Colours of fully transparent pixels carry no meaning.
                    if (q[0] != p[3] ||
                        (p[3] != 0 && (q[1] != p[2] || q[2] != p[1] || q[3] != p[0]))) {
                        ++differing;
                    }
                }
            }
            EXPECT_EQ(differing, 0);
            checked16 = true;
        }
        g_variant_unref(bytes);
        g_variant_unref(pixmap);
    }
    g_variant_unref(pixmaps);
    // Without this the test would pass with no pixel compared if the 16 pixel size were not
    // offered.
    EXPECT_TRUE(checked16);
    EXPECT_EQ(widths, (std::vector<int>{16, 24, 32, 48, 64, 128}));
}

// The item's menu as a panel reads it over DBusMenu: (id, label) of each child of the root.
struct MenuRead {
    guint32 revision = 0;
    std::vector<std::pair<int32_t, std::string>> items;
};

constexpr char kMenuInterface[] = "com.canonical.dbusmenu";

// Null replies and wrong types are recorded with EXPECT, since the fatal ASSERT forms cannot be
// used in a function that returns a value. After a null reply the result is empty, with revision
// 0.
MenuRead ReadMenu(TestWatcher& watcher, const std::string& item, const std::string& path) {
    MenuRead read;
    // The empty list, ended by null as "^as" requires, asks for all properties. In the call, 0 is
    // the root item and -1 sets no limit on depth.
    const gchar* names[] = {nullptr};
    GVariant* reply = watcher.Call(item, path.c_str(), kMenuInterface, "GetLayout",
                                   g_variant_new("(ii^as)", 0, -1, names));
    EXPECT_NE(reply, nullptr);
    if (!reply) {
        return read;
    }
    EXPECT_TRUE(g_variant_is_of_type(reply, G_VARIANT_TYPE("(u(ia{sv}av))")));
    GVariant* layout = nullptr;
    g_variant_get(reply, "(u@(ia{sv}av))", &read.revision, &layout);
    GVariant* children = g_variant_get_child_value(layout, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        // Children travel boxed as variants, so each pass holds three references: the box, the
        // item inside it and the item's properties. The label borrows from props and is copied
        // into items before they are released.
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        gint32 id = 0;
        GVariant* props = nullptr;
        g_variant_get_child(child, 0, "i", &id);
        props = g_variant_get_child_value(child, 1);
        const gchar* label = "<none>";
        g_variant_lookup(props, "label", "&s", &label);
        read.items.emplace_back(id, label);
        g_variant_unref(props);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(layout);
    g_variant_unref(reply);
    return read;
}

std::string ObjectPathOf(GVariant* value) {
    std::string text = value && g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                           ? g_variant_get_string(value, nullptr)
                           : "<none>";
    if (value) {
        g_variant_unref(value);
    }
    return text;
}

// Starts each test with one icon registered and a menu of two items set on it. The watcher is a
// member, so it owns its name before SetUp adds the icon and is still there when TearDown removes
// it.
class NotifierMenuTest : public NotifierItemTest {
protected:
    void SetUp() override {
        // Has to come first: it installs the tray backend that Add and the menu call go to.
        NotifierItemTest::SetUp();
        ASSERT_TRUE(watcher.Serving());
        ASSERT_TRUE(Add(icon));
        item = watcher.Registered().at(0);
        HMENU popup = CreatePopupMenu();
        AppendMenu(popup, MF_STRING, 32781, L"打开");
        AppendMenu(popup, MF_STRING, 32782, L"退出");
        ASSERT_TRUE(Shell_SetNotifyIconMenu(&icon, popup));
        // The popup is gone before any test reads the menu, so the backend has to keep its own
        // copy of the items.
        DestroyMenu(popup);
        path = ObjectPathOf(watcher.ItemProperty(item, "Menu"));
    }
    // The caller releases a reply that is not null. Null means the call failed, and error then
    // receives the D-Bus error name.
    GVariant* Event(int32_t id, const char* event, std::string* error = nullptr) {
        return watcher.Call(item, path.c_str(), kMenuInterface, "Event",
                            g_variant_new("(isvu)", id, event, g_variant_new_int32(0), 0u), error);
    }
    // The WM_COMMANDs posted to the window, after waiting for count of them.
    std::vector<WPARAM> Commands(size_t count) {
        WaitUntil([&] { return m_posts.Count() >= count; }, std::chrono::seconds(3));
        std::vector<WPARAM> commands;
        for (const PostRecorder::Posted& p : m_posts.Take()) {
            EXPECT_EQ(p.window, FakeWindow(1));
            EXPECT_EQ(p.message, WM_COMMAND);
            // A menu command carries no control handle, so lParam is 0, and wParam is the bare
            // command number, such as 32782.
            EXPECT_EQ(p.lParam, 0);
            commands.push_back(p.wParam);
        }
        return commands;
    }

    TestWatcher watcher;
    NOTIFYICONDATAW icon = GameIcon(FakeWindow(1));
    std::string item;
    std::string path;
};

TEST_F(NotifierMenuTest, APanelReadsTheMenuAndTheThemeIcon) {
    EXPECT_EQ(path, "/MenuBar");
    EXPECT_EQ(StringOf(watcher.ItemProperty(item, "IconName")), "brisel");
    const MenuRead menu = ReadMenu(watcher, item, path);
    // The ids on the bus are positions counted from 1, not the command numbers: 32781 is read as 1
    // and 32782 as 2. Id 0 is the root.
    EXPECT_EQ(menu.items, (std::vector<std::pair<int32_t, std::string>>{{1, "打开"}, {2, "退出"}}));

    // The menu's own properties, and a single item read alone.
    GVariant* version = watcher.Call(item, path.c_str(), "org.freedesktop.DBus.Properties", "Get",
                                     g_variant_new("(ss)", kMenuInterface, "Version"));
    ASSERT_NE(version, nullptr);
    GVariant* number = nullptr;
    g_variant_get(version, "(v)", &number);
    EXPECT_GE(g_variant_get_uint32(number), 2u);
    g_variant_unref(number);
    g_variant_unref(version);
    GVariant* label = watcher.Call(item, path.c_str(), kMenuInterface, "GetProperty",
                                   g_variant_new("(is)", 2, "label"));
    ASSERT_NE(label, nullptr);
    GVariant* text = nullptr;
    g_variant_get(label, "(v)", &text);
    // StringOf releases text, so only the outer reply is left to release.
    EXPECT_EQ(StringOf(text), "退出");
    g_variant_unref(label);

    // The panel asks before it opens the menu; nothing needs an update.
    GVariant* about =
        watcher.Call(item, path.c_str(), kMenuInterface, "AboutToShow", g_variant_new("(i)", 0));
    ASSERT_NE(about, nullptr);
    g_variant_unref(about);
    // Reading the menu and announcing that it will open must not look like a command to the
    // window.
    EXPECT_EQ(m_posts.Count(), 0u);
}

TEST_F(NotifierMenuTest, AClickInThePanelsMenuPostsTheCommandAndNothingElseDoes) {
    for (const char* event : {"opened", "hovered", "closed"}) {
        GVariant* reply = Event(1, event);
        ASSERT_NE(reply, nullptr) << event;
        g_variant_unref(reply);
    }
    // The root is a known id, so a click on it is answered without error, yet it has no command to
    // post.
    GVariant* root = Event(0, "clicked");
    ASSERT_NE(root, nullptr);
    g_variant_unref(root);
    std::string error;
    // The menu has ids 0 to 2, so 3 is the first unknown one.
    EXPECT_EQ(Event(3, "clicked", &error), nullptr);
    EXPECT_EQ(error, "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(Event(-1, "clicked"), nullptr);

    GVariant* reply = Event(2, "clicked");
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    // This also checks the events above: had one of them posted something, it would stand in the
    // list ahead of 32782.
    EXPECT_EQ(Commands(1), std::vector<WPARAM>{32782});

    // Several events at once: the unknown one is named back.
    GVariantBuilder events;
    g_variant_builder_init(&events, G_VARIANT_TYPE("a(isvu)"));
    g_variant_builder_add(&events, "(isvu)", 1, "clicked", g_variant_new_int32(0), 0u);
    g_variant_builder_add(&events, "(isvu)", 9, "clicked", g_variant_new_int32(0), 0u);
    // Building the parameters consumes the builder, so it needs no clearing. The reply holds the
    // list of ids that were not found.
    GVariant* group = watcher.Call(item, path.c_str(), kMenuInterface, "EventGroup",
                                   g_variant_new("(a(isvu))", &events));
    ASSERT_NE(group, nullptr);
    GVariant* errors = g_variant_get_child_value(group, 0);
    ASSERT_EQ(g_variant_n_children(errors), 1u);
    gint32 bad = 0;
    g_variant_get_child(errors, 0, "i", &bad);
    EXPECT_EQ(bad, 9);
    g_variant_unref(errors);
    g_variant_unref(group);
    // The unknown id 9 does not hold back the rest of the group: the click on item 1 still posts
    // its command.
    EXPECT_EQ(Commands(1), std::vector<WPARAM>{32781});
}

TEST_F(NotifierMenuTest, ANewMenuIsANewRevisionAndTheOldItemsAreGone) {
    const MenuRead before = ReadMenu(watcher, item, path);
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 7, L"a_b");
    ASSERT_TRUE(Shell_SetNotifyIconMenu(&icon, popup));
    DestroyMenu(popup);
    EXPECT_TRUE(WaitUntil([&] { return watcher.SignalCount("LayoutUpdated") >= 1; }));
    const MenuRead after = ReadMenu(watcher, item, path);
    EXPECT_GT(after.revision, before.revision);
    // '_' marks a mnemonic in DBusMenu labels; a literal one goes doubled.
    EXPECT_EQ(after.items, (std::vector<std::pair<int32_t, std::string>>{{1, "a__b"}}));
    // Id 2 was valid in the menu set up by the fixture; it must now be refused rather than run the
    // old command.
    EXPECT_EQ(Event(2, "clicked"), nullptr);

    // No items: an empty menu. An icon that is not there has no menu to set.
    ASSERT_TRUE(Shell_SetNotifyIconMenu(&icon, nullptr));
    EXPECT_TRUE(ReadMenu(watcher, item, path).items.empty());
    NOTIFYICONDATAW other = GameIcon(FakeWindow(5));
    // The number is the same 156, but no icon was added for window 5.
    EXPECT_FALSE(Shell_SetNotifyIconMenu(&other, nullptr));
}

TEST_F(NotifierItemTest, RemovingTheIconTakesTheItemOffTheBus) {
    TestWatcher watcher;
    const NOTIFYICONDATAW icon = GameIcon(FakeWindow(1));
    ASSERT_TRUE(Add(icon));
    const std::string item = watcher.Registered().at(0);

    NOTIFYICONDATAW removal = icon;
    // Removal goes by window and number alone, so no other field needs to be marked as valid.
    removal.uFlags = 0;
    EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &removal));
    // The name leaves the bus asynchronously, so the main context has to turn before the watcher
    // learns of it.
    EXPECT_TRUE(WaitUntil([&] { return watcher.Vanished(item); }));
    EXPECT_FALSE(watcher.CallItem(item, "Activate", g_variant_new("(ii)", 0, 0)));
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &removal));
    EXPECT_EQ(m_posts.Count(), 0u);

    // The window may hide to the tray again.
    ASSERT_TRUE(Add(icon));
    // The watcher's list keeps items that have vanished, so the new registration is the second
    // entry. It comes under a new name, which keeps a host from taking it for the old item.
    ASSERT_EQ(watcher.Registered().size(), 2u);
    EXPECT_NE(watcher.Registered()[1], item);
}

TEST_F(NotifierItemTest, AnIconIsNamedByItsWindowAndNumber) {
    TestWatcher watcher;
    ASSERT_TRUE(Add(GameIcon(FakeWindow(1))));
    // Same window and same number as the icon already there, so it is refused; the next one shares
    // only the number.
    EXPECT_FALSE(Add(GameIcon(FakeWindow(1))));
    ASSERT_TRUE(Add(GameIcon(FakeWindow(2))));
    const std::vector<std::string> names = watcher.Registered();
    ASSERT_EQ(names.size(), 2u);

    // Each item reports to its own window.
    ASSERT_TRUE(watcher.CallItem(names[1], "Activate", g_variant_new("(ii)", 0, 0)));
    // Clicks checks the window of each message, so one sent to the first window would fail here.
    EXPECT_EQ(Clicks(1, FakeWindow(2)), std::vector<LPARAM>{WM_LBUTTONUP});
}

TEST_F(NotifierItemTest, AddingFailsWithoutWatcherOrSystemTray) {
    // This test makes no watcher and starts no tray program, so neither way of showing an icon is
    // open.
    EXPECT_FALSE(Add(GameIcon(FakeWindow(1))));
    NOTIFYICONDATAW removal = GameIcon(FakeWindow(1));
    // A failed add must leave nothing behind that could be deleted.
    EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &removal));
}

TEST_F(NotifierItemTest, AWatcherWithoutHostTakesTheItemWhenThereIsNoSystemTray) {
    TestWatcher watcher(/*hostRegistered=*/false);
    ASSERT_TRUE(Add(GameIcon(FakeWindow(1))));
    EXPECT_EQ(watcher.Registered().size(), 1u);
}

TEST_F(NotifierItemTest, RegistersAgainWithAWatcherThatStartsAnew) {
    auto watcher = std::make_unique<TestWatcher>();
    ASSERT_TRUE(Add(GameIcon(FakeWindow(1))));
    const std::string item = watcher->Registered().at(0);

    // The old watcher has to go first. Assigning the new one directly would construct it while the
    // old one still held the bus name, and it would not be serving.
    watcher.reset();
    watcher = std::make_unique<TestWatcher>();
    ASSERT_TRUE(watcher->Serving());
    // The test does not add the icon a second time: the backend has to notice the new watcher and
    // register by itself.
    ASSERT_TRUE(WaitUntil([&] { return !watcher->Registered().empty(); }));
    // The item lived on through the restart, so it keeps its name, unlike an icon that is removed
    // and added again.
    EXPECT_EQ(watcher->Registered()[0], item);
    ASSERT_TRUE(watcher->CallItem(item, "ContextMenu", g_variant_new("(ii)", 0, 0)));
    EXPECT_EQ(Clicks(1, FakeWindow(1)), std::vector<LPARAM>{WM_RBUTTONUP});
}

}  // namespace
}  // namespace guitest
