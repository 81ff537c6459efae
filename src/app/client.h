// Start-up of the client: the one window class, its window procedure and the run modes.
#pragma once

#include "platform/window.h"

// Private message of the application: wParam 0 hides the login and background windows for an
// upgrade, 1 shows them again where they were.
inline constexpr UINT WM_UPGRADE_WINDOWS = WM_USER + 230;

// Registers the window class that every form uses.
void RegisterFormClass(HINSTANCE instance);

// The window procedure of that class: opens the game and social login windows and dispatches
// every other message to the form whose window it addresses.
LRESULT GlobalWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Chooses the run mode from the command line, runs it and the message loop; returns the exit
// code of the loop.
int RunClient();
