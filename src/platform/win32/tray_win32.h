// The Windows tray backend's icon loading, for the backend and its tests.
#pragma once

#include "platform/win32/system.h"

namespace platform::tray {

// The program's icon resource of that number at the small icon size (which the notification
// area draws); null when there is none. The caller owns the icon.
::HICON LoadTrayIcon(port::HICON id);

}  // namespace platform::tray
