#include "platform/gtk/window_roles.h"

namespace platform::gtk {

ManagerHints ManagerHintsFor(bool owned, DWORD exStyle) {
    ManagerHints hints;
    hints.type = owned ? ManagedType::kDialog : ManagedType::kNormal;
    hints.fixedSize = (exStyle & WS_EX_LAYERED) != 0;
    return hints;
}

}  // namespace platform::gtk
