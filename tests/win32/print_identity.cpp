// Prints this machine's hardware id, as the client computes it for its beacons, so that the
// end-to-end test of the silent runs can check what they send.
#include <cstdio>
#include <string>

#include "net/identity.h"
#include "util/text.h"

int wmain() {
    const std::string id = WideToUtf8(ComputeHardwareId());
    std::fputs(id.c_str(), stdout);
    return id.empty() ? 1 : 0;
}
