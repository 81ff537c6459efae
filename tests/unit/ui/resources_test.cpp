// The embedded string table and menus, and the parsers behind them.
#include <gtest/gtest.h>

#include "platform/resources.h"

namespace {

using platform::resources::Menu;

TEST(Strings, TitleAndWindowClassAreEmbedded) {
    EXPECT_EQ(platform::resources::LoadString(103), L"OrloUmbrath");
    EXPECT_EQ(platform::resources::LoadString(109), L"OrloBrisel");
    // A number that is not in the table gives an empty string, not an error.
    EXPECT_EQ(platform::resources::LoadString(104), L"");
}

TEST(Menus, BothPopupMenusAreEmbeddedWithTheirCommands) {
    Menu settings;
    ASSERT_TRUE(platform::resources::LoadMenu(149, settings));
    // Sizes are asserted before any indexing, so a lost popup or item ends the test instead of
    // reading past the end of a vector.
    ASSERT_EQ(settings.popups.size(), 1u);
    ASSERT_EQ(settings.popups[0].items.size(), 2u);
    EXPECT_EQ(settings.popups[0].items[0].command, 32774u);
    EXPECT_EQ(settings.popups[0].items[0].text, L"刷新");
    EXPECT_EQ(settings.popups[0].items[1].command, 32778u);
    EXPECT_EQ(settings.popups[0].items[1].text, L"清理缓存");

    Menu tray;
    ASSERT_TRUE(platform::resources::LoadMenu(156, tray));
    ASSERT_EQ(tray.popups.size(), 1u);
    ASSERT_EQ(tray.popups[0].items.size(), 2u);
    EXPECT_EQ(tray.popups[0].items[0].command, 32781u);
    EXPECT_EQ(tray.popups[0].items[0].text, L"打开");
    EXPECT_EQ(tray.popups[0].items[1].command, 32782u);
    EXPECT_EQ(tray.popups[0].items[1].text, L"退出");

    Menu missing;
    EXPECT_FALSE(platform::resources::LoadMenu(150, missing));
}

// One table text and one lookup in it. The found flag keeps a missing number apart from a number
// whose text is empty, and text is compared only when found is true.
struct StringCase {
    const char* name;
    const char* table;
    uint32_t id;
    bool found;
    const wchar_t* text;
};

class StringTable : public testing::TestWithParam<StringCase> {};

TEST_P(StringTable, ParsesNumberedLines) {
    const StringCase& c = GetParam();
    const auto text = platform::resources::FindStringIn(c.table, c.id);
    // Must be an ASSERT: it stops the test before an empty optional is dereferenced below.
    ASSERT_EQ(text.has_value(), c.found);
    if (c.found) {
        EXPECT_EQ(*text, c.text);
    }
}

// A line counts when it is a plain number, a tab and a text; a carriage return before the newline
// is dropped. Known escapes are decoded, while the unknown \x keeps its backslash. Ten digits are
// refused even though 1234567890 would fit in 32 bits. The names become test names, so they must
// be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringTable,
    testing::Values(StringCase{"plain", "1\tone\n2\ttwo\n", 2, true, L"two"},
                    StringCase{"crlf", "1\tone\r\n2\ttwo\r\n", 1, true, L"one"},
                    StringCase{"no_final_newline", "7\tseven", 7, true, L"seven"},
                    StringCase{"first_wins", "7\ta\n7\tb\n", 7, true, L"a"},
                    StringCase{"empty_text", "7\t\n", 7, true, L""},
                    StringCase{"escapes", "7\ta\\tb\\nc\\\\d\\x\n", 7, true, L"a\tb\nc\\d\\x"},
                    StringCase{"comment", "#7\tno\n", 7, false, L""},
                    StringCase{"space_not_tab", "7 seven\n", 7, false, L""},
                    StringCase{"not_a_number", "7a\tx\n", 7, false, L""},
                    StringCase{"too_long_number", "1234567890\tx\n", 1234567890, false, L""},
                    StringCase{"utf8", "5\t退出\n", 5, true, L"退出"},
                    StringCase{"empty_table", "", 1, false, L""}),
    [](const testing::TestParamInfo<StringCase>& row) { return std::string(row.param.name); });

TEST(MenuParser, ItemsBelongToTheirPopupAndOtherMenusAreSkipped) {
    const std::string menus =
        "menu 1\npopup A\n10\ta\nmenu 2\npopup B\n20\tb\n21\tc\ngarbage\npopup C\n22\td\n"
        "menu 2\npopup D\n";
    Menu menu;
    ASSERT_TRUE(platform::resources::FindMenuIn(menus, 2, menu));
    EXPECT_EQ(menu.id, 2u);
    // Popups B and C belong to the first menu 2; A is under menu 1 and D under the repeated menu
    // 2. The garbage line is skipped without ending the menu, or C would be missing.
    ASSERT_EQ(menu.popups.size(), 2u) << "a second menu with the same number is ignored";
    EXPECT_EQ(menu.popups[0].caption, L"B");
    ASSERT_EQ(menu.popups[0].items.size(), 2u);
    EXPECT_EQ(menu.popups[0].items[1].text, L"c");
    // Item 22 follows popup C, so it goes there and not to B, which keeps its two items.
    EXPECT_EQ(menu.popups[1].items[0].command, 22u);
}

TEST(MenuParser, ItemsBeforeAnyPopupAreDroppedAndAMissingMenuLeavesTheOutput) {
    Menu menu;
    // A marker value: if a failed search cleared or filled the output, 99 would be gone.
    menu.id = 99;
    EXPECT_FALSE(platform::resources::FindMenuIn("menu 1\npopup A\n", 3, menu));
    EXPECT_EQ(menu.id, 99u);
    // Item 1 comes before any popup line and has no owner, so it is dropped, yet parsing goes on
    // and item 2 is kept under A.
    ASSERT_TRUE(platform::resources::FindMenuIn("menu 3\n1\tlost\npopup A\n2\tkept\n", 3, menu));
    ASSERT_EQ(menu.popups.size(), 1u);
    ASSERT_EQ(menu.popups[0].items.size(), 1u);
    EXPECT_EQ(menu.popups[0].items[0].text, L"kept");
}

}  // namespace
