// Stands in for the resources port in test programs built without its Windows backend: they
// make their pictures themselves and never ask for the skin's.
#include "platform/resources.h"

std::optional<platform::resources::Bytes> platform::resources::FindPng(uint32_t /*id*/) {
    return std::nullopt;
}
std::optional<platform::resources::Bytes> platform::resources::FindPng(uint32_t /*id*/,
                                                                       int32_t /*scale*/) {
    return std::nullopt;
}
std::optional<platform::resources::Bytes> platform::resources::FindBitmap(uint32_t /*id*/) {
    return std::nullopt;
}
