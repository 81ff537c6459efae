// The resources port over the program's own resources (cmake/ResourceScript.cmake writes the
// script): pictures as RCDATA (their scaled forms as type PNG<scale>X), bitmaps as type BMP, icons
// as groups of PNG images, strings in the STRINGTABLE and the menu file as RCDATA "MENUS". A loaded
// resource stays mapped as long as the module, so the port's byte views point straight into it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "platform/win32/system.h"

namespace platform::resources {

namespace {

// The module that carries the resources: the program itself.
::HMODULE Module() {
    return ::GetModuleHandleW(nullptr);
}

std::optional<Bytes> Find(const wchar_t* name, const wchar_t* type) {
    ::HMODULE module = Module();
    ::HRSRC info = ::FindResourceW(module, name, type);
    if (info == nullptr) {
        return std::nullopt;
    }
    const ::DWORD size = ::SizeofResource(module, info);
    ::HGLOBAL loaded = ::LoadResource(module, info);
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (data == nullptr) {
        return std::nullopt;
    }
    return Bytes(static_cast<const uint8_t*>(data), size);
}

// An icon group's directory (GRPICONDIR with its entries), as the resource compiler packs it.
#pragma pack(push, 2)
struct GroupEntry {
    uint8_t width;  // 0 stands for 256
    uint8_t height;
    uint8_t colours;
    uint8_t reserved;
    uint16_t planes;
    uint16_t bits;
    uint32_t bytes;
    uint16_t image;
};
struct GroupHeader {
    uint16_t reserved;
    uint16_t type;
    uint16_t count;
};
#pragma pack(pop)
static_assert(sizeof(GroupEntry) == 14 && sizeof(GroupHeader) == 6);

// The entries of icon group id; the first is the main picture. Empty for a missing or damaged
// group.
std::vector<GroupEntry> Group(uint32_t id) {
    std::vector<GroupEntry> entries;
    const auto bytes = Find(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    if (!bytes || bytes->size() < sizeof(GroupHeader)) {
        return entries;
    }
    GroupHeader header;
    std::memcpy(&header, bytes->data(), sizeof header);
    if (header.type != 1 || bytes->size() < sizeof header + header.count * sizeof(GroupEntry)) {
        return entries;
    }
    entries.resize(header.count);
    std::memcpy(entries.data(), bytes->data() + sizeof header, header.count * sizeof(GroupEntry));
    return entries;
}

int32_t Edge(const GroupEntry& entry) {
    return entry.width == 0 ? 256 : entry.width;
}

std::optional<Bytes> Image(const GroupEntry& entry) {
    return Find(MAKEINTRESOURCEW(entry.image), MAKEINTRESOURCEW(3));  // RT_ICON
}

const std::string& MenuText() {
    static const std::string text = [] {
        const auto bytes = Find(L"MENUS", MAKEINTRESOURCEW(10));  // RT_RCDATA
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }();
    return text;
}

bool FitsResourceNumber(uint32_t id) {
    return id >= 1 && id <= 0xFFFF;
}

}  // namespace

std::optional<Bytes> FindPng(uint32_t id) {
    if (!FitsResourceNumber(id)) {
        return std::nullopt;
    }
    return Find(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
}

std::optional<Bytes> FindPng(uint32_t id, int32_t scale) {
    if (scale < 2) {
        return std::nullopt;
    }
    if (!FitsResourceNumber(id)) {
        return std::nullopt;
    }
    const std::wstring type = L"PNG" + std::to_wstring(scale) + L"X";
    return Find(MAKEINTRESOURCEW(id), type.c_str());
}

std::optional<Bytes> FindBitmap(uint32_t id) {
    if (!FitsResourceNumber(id)) {
        return std::nullopt;
    }
    return Find(MAKEINTRESOURCEW(id), L"BMP");
}

std::optional<Bytes> FindIcon(uint32_t id, int32_t size) {
    if (!FitsResourceNumber(id)) {
        return std::nullopt;
    }
    const std::vector<GroupEntry> entries = Group(id);
    if (entries.empty()) {
        return std::nullopt;
    }
    if (size > 0) {
        for (size_t i = 1; i < entries.size(); ++i) {
            if (Edge(entries[i]) == size) {
                return Image(entries[i]);
            }
        }
    }
    return Image(entries.front());
}

std::vector<int32_t> IconSizes(uint32_t id) {
    std::vector<int32_t> sizes;
    if (!FitsResourceNumber(id)) {
        return sizes;
    }
    const std::vector<GroupEntry> entries = Group(id);
    for (size_t i = 1; i < entries.size(); ++i) {
        sizes.push_back(Edge(entries[i]));
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

std::wstring LoadString(uint32_t id) {
    if (id > 0xFFFF) {
        return std::wstring();
    }
    // With no buffer the call hands out the table's own read-only text and its length.
    const wchar_t* text = nullptr;
    const int length = ::LoadStringW(Module(), id, reinterpret_cast<::LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr) {
        return std::wstring();
    }
    return std::wstring(text, static_cast<size_t>(length));
}

bool LoadMenu(uint32_t id, Menu& menu) {
    return FindMenuIn(MenuText(), id, menu);
}

}  // namespace platform::resources
