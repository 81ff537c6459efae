// The resources port over the files that the build embedded (cmake/EmbedResources.cmake).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/resources.h"

namespace platform::resources {

namespace {

enum class EmbeddedKind { End, Png, Bitmap, Icon, Strings, Menus };

struct EmbeddedResource {
    EmbeddedKind kind;
    uint32_t id;
    int32_t variant;
    const unsigned char* begin;
    const unsigned char* end;
};

#include <brisel_resources.inc>

std::optional<Bytes> Find(EmbeddedKind kind, uint32_t id, int32_t variant) {
    for (const EmbeddedResource* r = kEmbeddedResources; r->kind != EmbeddedKind::End; ++r) {
        if (r->kind == kind && r->id == id && r->variant == variant) {
            return Bytes(r->begin, static_cast<size_t>(r->end - r->begin));
        }
    }
    return std::nullopt;
}

const std::string& Text(EmbeddedKind kind) {
    static const std::string strings = [] {
        auto bytes = Find(EmbeddedKind::Strings, 0, 0);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }();
    static const std::string menus = [] {
        auto bytes = Find(EmbeddedKind::Menus, 0, 0);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }();
    return kind == EmbeddedKind::Strings ? strings : menus;
}

}  // namespace

std::optional<Bytes> FindPng(uint32_t id) {
    return Find(EmbeddedKind::Png, id, 0);
}

std::optional<Bytes> FindPng(uint32_t id, int32_t scale) {
    if (scale < 2) {
        return std::nullopt;
    }
    return Find(EmbeddedKind::Png, id, scale);
}

std::optional<Bytes> FindBitmap(uint32_t id) {
    return Find(EmbeddedKind::Bitmap, id, 0);
}

std::optional<Bytes> FindIcon(uint32_t id, int32_t size) {
    if (size > 0) {
        if (auto sized = Find(EmbeddedKind::Icon, id, size)) {
            return sized;
        }
    }
    return Find(EmbeddedKind::Icon, id, 0);
}

std::vector<int32_t> IconSizes(uint32_t id) {
    std::vector<int32_t> sizes;
    for (const EmbeddedResource* r = kEmbeddedResources; r->kind != EmbeddedKind::End; ++r) {
        if (r->kind == EmbeddedKind::Icon && r->id == id && r->variant > 0) {
            sizes.push_back(r->variant);
        }
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

std::wstring LoadString(uint32_t id) {
    return FindStringIn(Text(EmbeddedKind::Strings), id).value_or(std::wstring());
}

bool LoadMenu(uint32_t id, Menu& menu) {
    return FindMenuIn(Text(EmbeddedKind::Menus), id, menu);
}

}  // namespace platform::resources
