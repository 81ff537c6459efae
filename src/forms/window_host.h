// What the client's windows ask of the application that owns them: the window class and title,
// the settings and addresses they show, the services behind their buttons, and the other windows
// they cooperate with. The application object implements it; tests give a recording one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/geometry.h"
#include "platform/window.h"

class CBrowserView;

class IWindowHost {
public:
    virtual ~IWindowHost() = default;

    // The one window class and the title every form is created with.
    virtual std::wstring WindowClass() const = 0;
    virtual std::wstring Title() const = 0;
    // Creates view as a visible child of parent at bounds showing "about:blank"; false when no
    // engine could be made.
    virtual bool CreateBrowser(CBrowserView& view, HWND parent, const RECT& bounds) = 0;

    // Setting TopMost of [Common]: 1 puts the login and background windows in the topmost band.
    virtual int32_t TopMost() const = 0;
    // The login page address composed at start-up.
    virtual std::wstring LoginUrl() const = 0;
    // The payment page address for the chosen server and user.
    virtual std::wstring PayUrl() const = 0;
    // What the login page tells about the player.
    virtual void SetUserName(const std::wstring& userName) = 0;
    virtual void SetServerId(const std::wstring& serverId) = 0;

    // Opens address in the platform's or the system's browser.
    virtual void OpenExternal(const std::wstring& address) = 0;
    // Starts the version check; only the first call of a run does anything.
    virtual void StartVersionCheck() = 0;
    // Sends the activity report; only the first call of a run does anything.
    virtual void SendActivityBeacon() = 0;
    // Clears the embedded browsers' caches, keeping cookies and history. Called on the game
    // window's cache-cleaning thread, which it may block; done runs once the caches are clear,
    // on this thread or on the user-interface thread.
    virtual void ClearCaches(std::function<void()> done) = 0;

    // The background window, and its show operation (keep its position, or centre it).
    virtual HWND BackWindow() = 0;
    virtual void ShowBackWindow(bool keepPosition) = 0;
    // The login window and its browser view.
    virtual HWND LoginWindow() = 0;
    virtual CBrowserView* LoginView() = 0;
    // The window of the latest social login window, or null when none was opened.
    virtual HWND SocialWindow() = 0;
};
