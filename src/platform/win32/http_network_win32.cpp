// The network watch of the Windows build: none yet. The handler is kept and never called, so
// the windows there retry only when the player clicks the retry text.
#include <utility>

#include "platform/network.h"

namespace platform::network {

void WatchNetwork(ChangeHandler handler) {
    static ChangeHandler kept;
    kept = std::move(handler);
}

}  // namespace platform::network
