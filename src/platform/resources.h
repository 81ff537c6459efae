// Port: the program's own resources, embedded in the binary at build time and looked up by
// number: skin pictures (PNG), bitmaps, the program icon, popup menus and strings.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::resources {

using Bytes = std::span<const uint8_t>;

// The bytes of PNG resource id (res/png/<id>.png); nothing when there is none.
std::optional<Bytes> FindPng(uint32_t id);
// The same picture drawn at scale times its size (res/png/<id>@<scale>x.png), for scaled
// screens; nothing when there is none.
std::optional<Bytes> FindPng(uint32_t id, int32_t scale);

// The bytes of bitmap resource id (res/bmp/<id>.bmp, a Windows bitmap file).
std::optional<Bytes> FindBitmap(uint32_t id);

// The PNG bytes of icon id at the given edge length in pixels (res/icon/<id>-<size>.png);
// size 0, or a size the icon lacks, gives its main picture (res/icon/<id>.png).
std::optional<Bytes> FindIcon(uint32_t id, int32_t size = 0);
// The edge lengths that icon id carries besides its main picture, smallest first.
std::vector<int32_t> IconSizes(uint32_t id);

// String resource id (res/strings.txt); empty when there is none.
std::wstring LoadString(uint32_t id);

struct MenuItem {
    uint32_t command = 0;
    std::wstring text;
};
struct MenuPopup {
    std::wstring caption;
    std::vector<MenuItem> items;
};
struct Menu {
    uint32_t id = 0;
    std::vector<MenuPopup> popups;
};

// Menu resource id (res/menus.txt); false when there is none.
bool LoadMenu(uint32_t id, Menu& menu);

// The parsers behind LoadString and LoadMenu, over the UTF-8 text of the files. Lines that do
// not fit the format are skipped.
std::optional<std::wstring> FindStringIn(const std::string& table, uint32_t id);
bool FindMenuIn(const std::string& menus, uint32_t id, Menu& menu);

}  // namespace platform::resources
