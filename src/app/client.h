// Start-up of the client: the one window class, its window procedure and the run modes.
#pragma once

#include "platform/window.h"

// Private message of the application about the upgrade's windows; wParam says what:
// UPGRADE_HIDE hides the login and background windows and opens the download's progress
// window, UPGRADE_PROGRESS shows the percentage in lParam there, UPGRADE_DOWNLOADED closes it
// (the installer is checked and started now), UPGRADE_GIVE_BACK closes it and shows the hidden
// windows again where they were.
inline constexpr UINT WM_UPGRADE_WINDOWS = WM_USER + 230;
inline constexpr WPARAM UPGRADE_HIDE = 0;
inline constexpr WPARAM UPGRADE_GIVE_BACK = 1;
inline constexpr WPARAM UPGRADE_PROGRESS = 2;
inline constexpr WPARAM UPGRADE_DOWNLOADED = 3;

// Registers the window class that every form uses.
void RegisterFormClass(HINSTANCE instance);

// The window procedure of that class: opens the game and social login windows and dispatches
// every other message to the form whose window it addresses.
LRESULT GlobalWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Chooses the run mode from the command line, runs it and the message loop; returns the exit
// code of the loop.
int RunClient();
