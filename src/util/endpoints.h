// Addresses built on the endpoint hosts that are fixed at build time.
#pragma once

#include <string>

#include <brisel_build_config.h>

namespace endpoints {
// Like the other functions here, returns a new string made from its build_config constant
// unchanged, so another value needs another build, not a runtime setting.
inline std::wstring PlatformHost() {
    return build_config::kPlatformHost;
}
inline std::wstring LoginHost() {
    return build_config::kLoginHost;
}
inline std::wstring GameHost() {
    return build_config::kGameHost;
}
inline std::wstring DownloadHost() {
    return build_config::kDownloadHost;
}
inline std::wstring StatsHost() {
    return build_config::kStatsHost;
}
inline std::wstring UnionStatsHost() {
    return build_config::kUnionStatsHost;
}
inline std::wstring WeChatOpenHost() {
    return build_config::kWeChatOpenHost;
}
// Follows the same pattern as the hosts; an empty constant would come back unchecked.
inline std::wstring UnionAccountCode() {
    return build_config::kUnionAccountCode;
}
}  // namespace endpoints
