#include "windows/form_back.h"

#include <memory>

#include "forms/form_shared.h"
#include "platform/canvas.h"
#include "platform/image.h"
#include "platform/resources.h"
#include "ui/work_area.h"

namespace {

constexpr uint32_t kPictureId = 170;
constexpr DWORD kStyleClear = WS_POPUP | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_MAXIMIZEBOX |
                              WS_SYSMENU | WS_MINIMIZEBOX | 0x80;
constexpr DWORD kStyleSet = WS_SYSMENU | WS_MINIMIZEBOX;
constexpr WPARAM kMoveByCaption = SC_MOVE + 2;

// Premultiplies with rounding to the nearest value, as a layered window expects.
void PremultiplyRounded(CImage& image) {
    for (int32_t x = 0; x < image.GetWidth(); ++x) {
        for (int32_t y = 0; y < image.GetHeight(); ++y) {
            uint8_t* pixel = image.GetPixelAddress(x, y);
            const unsigned alpha = pixel[3];
            for (int channel = 0; channel < 3; ++channel) {
                pixel[channel] = static_cast<uint8_t>((pixel[channel] * alpha + 127) / 255);
            }
        }
    }
}

// The window's whole content: the picture premultiplied and blended onto an empty frame of
// the given size. Touches no window, so it runs on any thread.
std::unique_ptr<CImage> RenderFrame(int32_t width, int32_t height) {
    auto frame = std::make_unique<CImage>();
    frame->Create(width, height, 32, true);
    if (const auto png = platform::resources::FindPng(kPictureId)) {
        CImage picture;
        if (platform::image::DecodePng(*png, picture)) {
            PremultiplyRounded(picture);
            // Blended onto the empty frame, this leaves exactly the premultiplied pixels.
            if (std::unique_ptr<ICanvas> canvas = CreateImageCanvas(*frame)) {
                const RECT whole{0, 0, picture.GetWidth(), picture.GetHeight()};
                canvas->AlphaBlend(whole, picture, whole, 255, true);
            }
        }
    }
    return frame;
}

}  // namespace

CFormBack::CFormBack(IWindowHost& host) : m_host(host) {}

CFormBack::~CFormBack() = default;

bool CFormBack::Init() {
    Create(m_host.WindowClass(), m_host.Title(), nullptr, nullptr);
    ChangeWindowStyle(m_hWnd, GWL_STYLE, kStyleClear, kStyleSet);
    ChangeWindowStyle(m_hWnd, GWL_EXSTYLE,
                      WS_EX_DLGMODALFRAME | WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE,
                      WS_EX_LAYERED | (m_host.TopMost() == 1 ? WS_EX_TOPMOST : 0));
    // Decoding and premultiplying the large picture takes longer than making the login window
    // and starting its page; nothing is shown before the page commits, so it runs beside.
    if (!m_bPainted && !m_pendingFrame.valid()) {
        m_pendingFrame = std::async(std::launch::async, &RenderFrame, RectWidth(m_rcBounds),
                                    RectHeight(m_rcBounds));
    }
    return true;
}

void CFormBack::PaintLayered() {
    if (m_bPainted) {
        return;
    }
    const int32_t width = RectWidth(m_rcBounds);
    const int32_t height = RectHeight(m_rcBounds);
    std::unique_ptr<CImage> frame =
        m_pendingFrame.valid() ? m_pendingFrame.get() : RenderFrame(width, height);
    if (!frame || frame->GetWidth() != width || frame->GetHeight() != height) {
        frame = RenderFrame(width, height);  // the bounds changed since Init
    }
    m_bPainted = true;

    // No destination: the window stays where it is (it may already stand off-screen).
    const POINT origin;
    const SIZE size{width, height};
    BLENDFUNCTION blend;
    blend.BlendOp = AC_SRC_OVER;
    blend.BlendFlags = 0;
    blend.SourceConstantAlpha = 255;
    blend.AlphaFormat = AC_SRC_ALPHA;
    ::UpdateLayeredWindow(m_hWnd, nullptr, &size, frame.get(), &origin, 0, &blend, ULW_ALPHA);
}

void CFormBack::ShowOnWorkArea(bool bKeepPosition) {
    PaintLayered();
    const int32_t topMost = m_host.TopMost();
    ChangeWindowStyle(m_hWnd, GWL_EXSTYLE, WS_EX_TOOLWINDOW,
                      WS_EX_APPWINDOW | (topMost == 1 ? WS_EX_TOPMOST : 0));
    RECT work;
    RECT client;
    ::GetWorkArea(work);
    ::GetClientRect(m_hWnd, client);
    const POINT at = PlaceInWorkArea(work, RectWidth(client), RectHeight(client), kLoginPairReach);
    const UINT flags =
        SWP_NOSIZE | SWP_NOREDRAW | SWP_SHOWWINDOW | (bKeepPosition ? SWP_NOMOVE : 0);
    ::SetWindowPos(m_hWnd, ZOrderBand(topMost), at.x, at.y, 0, 0, flags);
    ::ShowWindow(m_hWnd, SW_SHOWNORMAL);
}

void CFormBack::ShowOffscreen() {
    ShowWindowOffscreen(m_hWnd, m_host.TopMost());
}

bool CFormBack::OnLButtonDown(WPARAM /*keys*/, const POINT& /*point*/) {
    ::SendMessage(m_hWnd, WM_SYSCOMMAND, kMoveByCaption, 0);
    return true;
}

void CFormBack::OnMove() {
    POINT origin;
    ::ClientToScreen(m_hWnd, origin);
    ::SetWindowPos(m_host.LoginWindow(), HWND_TOP, origin.x, origin.y, 0, 0,
                   SWP_NOSIZE | SWP_NOACTIVATE);
}

void CFormBack::OnActivate() {
    // The picture takes no keys: the keyboard belongs to the window in front of it. A press on
    // the picture, the taskbar entry and Alt+Tab all activate this window, so it hands the
    // activation on to the social login window when one is open, else to the login window.
    for (const HWND front : {m_host.SocialWindow(), m_host.LoginWindow()}) {
        if (front && ::IsWindow(front) && ::IsWindowVisible(front) && !::IsIconic(front)) {
            ::SetForegroundWindow(front);
            return;
        }
    }
}

LRESULT CFormBack::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (CVXForm::WindowProc(window, message, wParam, lParam) == 0) {
        return 0;
    }
    return ::DefWindowProc(window, message, wParam, lParam);
}
