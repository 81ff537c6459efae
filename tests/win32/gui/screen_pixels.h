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

// Makes the windows this thread creates from now on per-monitor aware (version 2, or 1), or puts the
// thread's awareness back; false where the system has no such awareness.
bool PerMonitorAware(bool on);
// The screen's resolution as this thread sees it.
uint32_t Resolution();
// A window's rectangle on the screen in the system's own (physical) pixels.
bool WindowRect(void* window, int32_t out[4]);
// The primary monitor's work area in the system's pixels.
bool WorkArea(int32_t out[4]);
// Sends a message to a window as the system would, its lParam unconverted.
intptr_t Send(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Lets the system deliver what it has queued for the thread's windows (sent messages, paints).
void Pump();

}  // namespace screen
