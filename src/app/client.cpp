#include "app/client.h"

#include "app/global_module.h"
#include "app/run_mode.h"
#include "app/upgrade.h"
#include "forms/app_messages.h"
#include "login/form_login.h"
#include "login/form_qqlogin.h"
#include "platform/desktop.h"
#include "platform/network.h"
#include "system/environment.h"
#include "windows/form_back.h"
#include "windows/form_game.h"
#include "windows/form_upgrade.h"

void RegisterFormClass(HINSTANCE instance) {
    CGlobalModule& module = GetGlobalModule();
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = &GlobalWindowProc;
    wc.hInstance = instance;
    wc.iconId = 151;
    wc.hCursor = IDC_ARROW;
    wc.background = RGB(255, 255, 255);
    wc.className = module.m_szWindowClass;
    RegisterClass(wc);
}

namespace {
// The windows that the upgrade hid (main thread only), shown again when it cannot go on.
struct {
    bool back = false;
    bool login = false;
} g_hiddenForUpgrade;

void OpenUpgradeProgress(CGlobalModule& module) {
    if (module.m_pFormUpgrade != nullptr) {
        return;
    }
    module.m_pFormUpgrade = new CFormUpgrade(module, [&module] {
        module.m_pFormUpgrade->SetStatus(kUpgradeCancellingText);
        module.CancelUpgrade();
    });
    module.m_pFormUpgrade->Init(UpgradeProgressText(0));
}

void CloseUpgradeProgress(CGlobalModule& module) {
    if (module.m_pFormUpgrade == nullptr) {
        return;
    }
    module.m_pFormUpgrade->Close();
    module.RetireForm(module.m_pFormUpgrade);
    module.m_pFormUpgrade = nullptr;
}
}  // namespace

LRESULT GlobalWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CGlobalModule& module = GetGlobalModule();
    CFormLogin& login = module.m_formLogin;
    CFormBack& back = module.m_formBack;

    if (message == WM_ENTER_GAME) {
        module.m_pFormGame = new CFormGame(module);
        module.m_pFormGame->SetRect(RECT{0, 0, 1250, 700});
        module.m_pFormGame->Init(login.GameUrl());
        module.m_pFormGame->FillWorkArea();
        login.EnterGame();
        ShowWindow(login.GetHwnd(), SW_HIDE);
        ShowWindow(back.GetHwnd(), SW_HIDE);
        // Hidden for the game now, not for the upgrade: a failed upgrade leaves them hidden.
        g_hiddenForUpgrade = {};
        return 0;
    }
    if (message == WM_OPEN_SOCIAL_LOGIN) {
        // Only the newest social login window is kept: an older one still open is closed.
        if (module.m_pFormQQLogin != nullptr) {
            if (IsWindow(module.m_pFormQQLogin->GetHwnd())) {
                module.m_pFormQQLogin->Close();
            }
            module.RetireForm(module.m_pFormQQLogin);
        }
        module.m_pFormQQLogin = new CFormQQLogin(module);
        module.m_pFormQQLogin->SetRect(RECT{0, 0, 880, 420});
        module.m_pFormQQLogin->Init(login.SocialUrl(), static_cast<long>(lParam));
        module.m_pFormQQLogin->CentreShow();
    }
    if (message == WM_UPGRADE_WINDOWS) {
        if (wParam == UPGRADE_HIDE) {
            // Only what is visible now is hidden by the upgrade; behind a game window the login
            // and background windows are hidden already and stay so if the upgrade fails.
            g_hiddenForUpgrade.back = IsWindowVisible(back.GetHwnd());
            g_hiddenForUpgrade.login = IsWindowVisible(login.GetHwnd());
            ShowWindow(back.GetHwnd(), SW_HIDE);
            ShowWindow(login.GetHwnd(), SW_HIDE);
            OpenUpgradeProgress(module);
        } else if (wParam == UPGRADE_PROGRESS) {
            if (module.m_pFormUpgrade != nullptr && !module.m_pFormUpgrade->m_bCancelled) {
                module.m_pFormUpgrade->SetStatus(UpgradeProgressText(static_cast<int32_t>(lParam)));
            }
        } else if (wParam == UPGRADE_DOWNLOADED) {
            CloseUpgradeProgress(module);
        } else {
            CloseUpgradeProgress(module);
            if (g_hiddenForUpgrade.back) {
                ShowWindow(back.GetHwnd(), SW_SHOWNA);
            }
            if (g_hiddenForUpgrade.login) {
                ShowWindow(login.GetHwnd(), SW_SHOWNA);
            }
            g_hiddenForUpgrade = {};
        }
        return 0;
    }

    if (module.m_pFormQQLogin != nullptr && module.m_pFormQQLogin->GetHwnd() == hwnd) {
        return module.m_pFormQQLogin->WindowProc(hwnd, message, wParam, lParam);
    }
    if (module.m_pFormUpgrade != nullptr && module.m_pFormUpgrade->GetHwnd() == hwnd) {
        return module.m_pFormUpgrade->WindowProc(hwnd, message, wParam, lParam);
    }
    if (login.GetHwnd() == hwnd) {
        return login.WindowProc(hwnd, message, wParam, lParam);
    }
    if (back.GetHwnd() == hwnd) {
        return back.WindowProc(hwnd, message, wParam, lParam);
    }
    if (module.m_pFormGame != nullptr && module.m_pFormGame->GetHwnd() == hwnd) {
        if (message != WM_DESTROY) {
            return module.m_pFormGame->WindowProc(hwnd, message, wParam, lParam);
        }
        module.m_pFormGame->WindowProc(hwnd, message, wParam, lParam);
        // The form may still be on the call stack (its own Close): it is released later.
        module.RetireForm(module.m_pFormGame);
        module.m_pFormGame = nullptr;
        login.ReturnFromGame();
        SetWindowPos(back.GetHwnd(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
        ShowWindow(back.GetHwnd(), SW_SHOWNA);
        ShowWindow(login.GetHwnd(), SW_SHOWNA);
        SetForegroundWindow(login.GetHwnd());
        login.InvalidateControls();
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

namespace {

bool FilterMessage(MSG& message, void* context) {
    return static_cast<CGlobalModule*>(context)->PreTranslateMessage(&message);
}

int RunMessageLoop(CGlobalModule& module) {
    // Input that the embedded browsers take directly is offered to the same filter.
    SetMessageFilter(&FilterMessage, &module);
    MSG msg;
    for (;;) {
        const int32_t got = GetMessage(msg, nullptr, 0, 0);
        if (got == 0) {
            break;
        }
        if (got == -1) {
            continue;
        }
        if (!module.PreTranslateMessage(&msg)) {
            TranslateMessage(msg);
            DispatchMessage(msg);
        }
        module.ReleaseRetiredForms();
    }
    SetMessageFilter(nullptr, nullptr);
    module.ReleaseRetiredForms();
    return static_cast<int>(msg.wParam);
}

}  // namespace

int RunClient() {
    CGlobalModule& module = GetGlobalModule();
    CFormLogin& login = module.m_formLogin;
    CFormBack& back = module.m_formBack;
    const RunMode mode = ChooseRunMode(GetWholeCommandLine());
    switch (mode) {
        case RunMode::Setup:
        case RunMode::Uninstall:
            // The bare window exists before the beacon is queued, so its end always finds it.
            login.CreateBare();
            if (module.m_pDownloader == nullptr) {
                // No transfer worker: no beacon can be sent, and nothing else would end the run.
                PostMessage(login.GetHwnd(), WM_EXIT_CLIENT, 0, 0);
            } else if (mode == RunMode::Setup) {
                module.m_stat.SendInstallBeacon();
            } else {
                module.m_stat.SendUninstallBeacon();
            }
            break;
        case RunMode::ShowDesktop:
            login.CreateBare();
            platform::desktop::ToggleDesktop();
            PostMessage(login.GetHwnd(), WM_EXIT_CLIENT, 0, 0);
            break;
        case RunMode::Normal:
            back.SetRect(RECT{0, 0, 1100, 750});
            back.Init();
            back.ShowOffscreen();
            login.SetRect(RECT{0, 0, 1100, 750});
            login.Init();
            login.ShowOffscreen();
            // The background's picture was rendered beside the login window and its page.
            back.PaintLayered();
            // The windows stand on the work area at once, saying that the page is coming.
            login.ShowConnecting();
            platform::network::WatchNetwork(
                [&module](bool bAvailable) { module.OnNetworkChanged(bAvailable); });
            module.LaunchCompanion();
            break;
    }
    return RunMessageLoop(module);
}

void CGlobalModule::OnNetworkChanged(bool bAvailable) {
    m_formLogin.OnNetworkChanged(bAvailable);
    if (m_pFormGame != nullptr && IsWindow(m_pFormGame->GetHwnd())) {
        m_pFormGame->OnNetworkChanged(bAvailable);
    }
    if (m_pFormQQLogin != nullptr && IsWindow(m_pFormQQLogin->GetHwnd())) {
        m_pFormQQLogin->OnNetworkChanged(bAvailable);
    }
}

bool CGlobalModule::PreTranslateMessage(MSG* msg) {
    const HWND foreground = GetForegroundWindow();
    if (m_pFormQQLogin != nullptr && m_pFormQQLogin->GetHwnd() == foreground &&
        m_pFormQQLogin->PreTranslateMessage(msg)) {
        return true;
    }
    if (IsWindowVisible(m_formLogin.GetHwnd()) && m_formLogin.GetHwnd() == foreground &&
        m_formLogin.PreTranslateMessage(msg)) {
        return true;
    }
    if (m_pFormGame != nullptr && m_pFormGame->GetHwnd() == foreground &&
        m_pFormGame->PreTranslateMessage(msg)) {
        return true;
    }
    return false;
}

bool CGlobalModule::CreateBrowser(CBrowserView& view, HWND parent, const RECT& bounds) {
    return view.Create(parent, bounds, L"about:blank");
}

HWND CGlobalModule::SocialWindow() {
    return m_pFormQQLogin != nullptr ? m_pFormQQLogin->GetHwnd() : nullptr;
}

void CGlobalModule::RetireForm(CVXForm* form) {
    if (form != nullptr) {
        m_retiredForms.push_back(form);
    }
}

void CGlobalModule::ReleaseRetiredForms() {
    std::vector<CVXForm*> forms;
    forms.swap(m_retiredForms);
    for (CVXForm* form : forms) {
        delete form;
    }
}
