// Reading back what the window tests drew, with the system's own calls (kept apart from the
// port's names).
#pragma once

#include <cstdint>
#include <vector>

namespace screen {

// The pixels (0x00RRGGBB, rows top first) of a rectangle of a window's client area, or of the
// screen when window is null.
bool Read(void* window, int32_t x, int32_t y, int32_t width, int32_t height,
          std::vector<uint32_t>& out);

// The session's drag-full-windows setting, as the system's move and size loops read it.
bool SystemDragFullWindows();

// Moves the pointer to a point of the screen and presses and releases the left button there
// (clicks times), as the user would.
void MoveCursor(int32_t x, int32_t y);
void Click(int32_t clicks);

// Lets the system deliver what it has queued for the thread's windows (sent messages, paints).
void Pump();

}  // namespace screen
