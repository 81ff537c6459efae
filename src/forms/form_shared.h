// Small pieces that the client's windows share.
#pragma once

#include <cstdint>

#include "platform/window.h"

inline constexpr wchar_t kExitGameQuestion[] = L"此操作将退出游戏，是否继续？";
inline constexpr wchar_t kQuestionCaption[] = L"提示";

// Clears and then sets bits of a window's style (GWL_STYLE) or extended style (GWL_EXSTYLE);
// returns the new value.
DWORD ChangeWindowStyle(HWND window, int32_t index, DWORD clear, DWORD set);

// The band a window is placed in: the topmost band when the setting TopMost is 1.
HWND ZOrderBand(int32_t topMost);

// Shows a window as a tool window at (-2000, -2000) with its size, so that it exists and
// renders while nobody sees it.
void ShowWindowOffscreen(HWND window, int32_t topMost);

// The keys a page gets from the login and social login windows: every key release, and
// otherwise only Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z, Tab, Enter and Delete. False for messages that
// are not keyboard messages.
bool IsKeyForPage(const MSG& message);

bool IsKeyboardMessage(UINT message);
bool IsMouseMessage(UINT message);

// What of the login window and its background (both 1100 x 750, one over the other) the player
// must reach, in their client coordinates: the login window's buttons and its page area. On a
// work area smaller than the pair both are placed to keep it on the screen.
inline constexpr RECT kLoginPairReach{335, 181, 999, 679};
// The pair's size. A work area smaller than it has the client's windows drawn smaller
// (FitResolution, ui/work_area.h) before the reach is needed.
inline constexpr SIZE kLoginPairSize{1100, 750};
