// Application window messages, posted between the client's own windows (wParam 0 unless said).
// The numbers follow the first message number free for applications, 0x400.
#pragma once

// The login page entered the game: open the game window with the login window's game address.
inline constexpr unsigned WM_ENTER_GAME = 0x400 + 200;  // 1224
// Close the login window, which ends the run.
inline constexpr unsigned WM_EXIT_CLIENT = 0x400 + 201;  // 1225
// The tray icon of the game window; lParam is the mouse message on the icon.
inline constexpr unsigned WM_GAME_TRAYNOTIFY = 0x400 + 204;  // 1228
// Open the social login window with the login window's social address; lParam is its kind.
inline constexpr unsigned WM_OPEN_SOCIAL_LOGIN = 0x400 + 207;  // 1231
// The browser cache has been cleared.
inline constexpr unsigned WM_GAME_CACHECLEARED = 0x400 + 210;  // 1234

// Kinds of social login carried in the lParam of WM_OPEN_SOCIAL_LOGIN.
inline constexpr long SOCIAL_KIND_ACCOUNT = 0;  // QQ or Weibo through the account login service
inline constexpr long SOCIAL_KIND_WECHAT = 1;
