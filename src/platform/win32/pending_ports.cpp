// Stand-ins for the ports whose Windows backends are written beside this one, so that the
// program links and its silent runs work until those land. Each block goes with its backend:
//   image      DecodePng, DecodeBmp (fail)
//   tray, menu DesktopTraySystem, DesktopMenuSystem (the inert systems)
//   cache      browser_cache::ClearCache (nothing)
//   transfer   transfer_file::Create (fails), RemoveOwn (nothing)
#include <cstdint>
#include <memory>
#include <string>

#include "platform/browser_cache.h"
#include "platform/transfer_file.h"
#include "platform/win32/system.h"

namespace platform::image {

bool DecodePng(std::span<const uint8_t> /*bytes*/, port::CImage& /*image*/) {
    return false;
}
bool DecodeBmp(std::span<const uint8_t> /*bytes*/, port::CImage& /*image*/) {
    return false;
}

}  // namespace platform::image

namespace platform::tray {

port::ITraySystem& DesktopTraySystem() {
    static port::ITraySystem none;
    return none;
}

}  // namespace platform::tray

namespace platform::menu {

port::IMenuSystem& DesktopMenuSystem() {
    static port::IMenuSystem none;
    return none;
}

}  // namespace platform::menu

namespace platform::browser_cache {

void ClearCache(std::function<void()> /*done*/) {}

}  // namespace platform::browser_cache

namespace platform::transfer_file {

std::unique_ptr<IOutput> Create(const std::wstring& /*path*/) {
    return nullptr;
}
bool RemoveOwn(const std::wstring& /*path*/) {
    return false;
}

}  // namespace platform::transfer_file
