// The resources port on Windows over the resource script made from tests/win32/resources/: the
// string table as the text file reads (escapes, quotes, list and bracket characters, text beyond
// the basic plane, the first of an id), the menus, the pictures by number and scale, and the
// icon group, which the system itself must be able to load.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/win32/system.h"

namespace {

using platform::resources::Bytes;

// The width and height in a PNG's header; 0 for bytes that are no PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::optional<Bytes>& bytes) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!bytes || bytes->size() < 24 || std::memcmp(bytes->data(), kSignature, 8) != 0) {
        return {0, 0};
    }
    auto word = [&](size_t at) {
        const uint8_t* p = bytes->data() + at;
        return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    };
    return {word(16), word(20)};
}

TEST(ResourcesOnWindows, StringsReadAsTheFileSays) {
    const struct {
        uint32_t id;
        const wchar_t* text;
    } cases[] = {
        {1, L"plain"},
        {2, L"line\nbreak\ttab\\back"},
        {3, L"say \"hi\"; [x] a;b"},
        {4, L"\u6E38\u620F \U0001F600"},  // two Han characters, and a pair of surrogates
        {5, L"C:\\path\\x"},              // backslashes that escape nothing stay
        {6, L"first"},                    // the first line of an id wins
        {7, L"leading zeros"},
        {8, L""},
        {10, L""},  // "10 no tab" is no string line
        {11, L"ends in \\"},
        {12, L"crlf"},  // the line's "\r\n" is not part of the text
        {13, L"inner\ttab"},
        {14, L"\\n is no line break"},
        {9, L""},
        {0xFFFF, L""},
        {0x10000 + 1, L""},  // beyond a resource number: not the string 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::resources::LoadString(c.id), c.text) << "string " << c.id;
    }
}

TEST(ResourcesOnWindows, MenusKeepPopupsItemsAndTheirText) {
    platform::resources::Menu menu;
    ASSERT_TRUE(platform::resources::LoadMenu(40, menu));
    EXPECT_EQ(menu.id, 40u);
    ASSERT_EQ(menu.popups.size(), 2u);
    EXPECT_EQ(menu.popups[0].caption, L"\u8BBE\u7F6E");
    ASSERT_EQ(menu.popups[0].items.size(), 2u);
    EXPECT_EQ(menu.popups[0].items[0].command, 32774u);
    EXPECT_EQ(menu.popups[0].items[0].text, L"\u5237\u65B0");
    EXPECT_EQ(menu.popups[0].items[1].command, 32778u);
    EXPECT_EQ(menu.popups[0].items[1].text, L"\u6E05\u7406\u7F13\u5B58");
    ASSERT_EQ(menu.popups[1].items.size(), 1u);
    EXPECT_EQ(menu.popups[1].items[0].text, L"a;b [c]");

    platform::resources::Menu empty;
    EXPECT_TRUE(platform::resources::LoadMenu(41, empty));  // a menu without popups exists
    EXPECT_TRUE(empty.popups.empty());
    EXPECT_FALSE(platform::resources::LoadMenu(42, empty));
}

TEST(ResourcesOnWindows, PicturesByNumberAndScale) {
    using Size = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(PngSize(platform::resources::FindPng(5)), Size(3, 2));
    EXPECT_EQ(PngSize(platform::resources::FindPng(5, 2)), Size(6, 4));
    EXPECT_FALSE(platform::resources::FindPng(5, 3));  // no @3x picture
    EXPECT_FALSE(platform::resources::FindPng(5, 1));  // the plain picture is not a scale
    EXPECT_FALSE(platform::resources::FindPng(6));
    EXPECT_FALSE(platform::resources::FindPng(0x10005));

    // The bitmap of the same number is the whole file, its header included.
    const auto bitmap = platform::resources::FindBitmap(5);
    ASSERT_TRUE(bitmap);
    ASSERT_GE(bitmap->size(), 14u);
    EXPECT_EQ(std::memcmp(bitmap->data(), "BM", 2), 0);
    uint32_t fileSize = 0;
    std::memcpy(&fileSize, bitmap->data() + 2, 4);
    EXPECT_EQ(fileSize, bitmap->size());
    EXPECT_FALSE(platform::resources::FindBitmap(6));
}

TEST(ResourcesOnWindows, IconSizesAndPictures) {
    using Size = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(platform::resources::IconSizes(7), (std::vector<int32_t>{16, 32}));
    EXPECT_EQ(PngSize(platform::resources::FindIcon(7, 16)), Size(16, 16));
    EXPECT_EQ(PngSize(platform::resources::FindIcon(7, 32)), Size(32, 32));
    // No such size, or none asked for: the main picture.
    EXPECT_EQ(PngSize(platform::resources::FindIcon(7, 24)), Size(48, 48));
    EXPECT_EQ(PngSize(platform::resources::FindIcon(7, 0)), Size(48, 48));
    EXPECT_EQ(PngSize(platform::resources::FindIcon(7, 48)), Size(48, 48));
    EXPECT_TRUE(platform::resources::IconSizes(8).empty());
    EXPECT_FALSE(platform::resources::FindIcon(8));

    // The group is one the system loads too (the window class's icon).
    for (int size : {16, 32}) {
        ::HANDLE icon = ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(7), IMAGE_ICON,
                                     size, size, 0);
        EXPECT_NE(icon, nullptr) << size;
        if (icon != nullptr) {
            ::DestroyIcon(static_cast<::HICON>(icon));
        }
    }
}

}  // namespace
