// brisel_render_skin: renders the skin offscreen with the toolkit's controls and the cairo
// canvas, without any window: the login window's controls over picture 170 as the two
// windows compose on the desktop, and the game window's title bar at a given width.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/image.h"
#include "ui/button.h"
#include "ui/form.h"
#include "ui/image_control.h"
#include "ui/label.h"
#include "ui/skin_image.h"
#include "util/text.h"

namespace {

// Draws two PNG previews of the skin in memory. The command line is parsed into one Options value,
// which both renderers then read. Each renderer builds a form from local controls, loads their
// pictures by number, draws the form onto the canvas of an image and passes that image to the
// shared save step. The login picture needs an extra layer, because its form is keyed over a
// desktop that already holds another picture. A failed save shows in the exit code, while a
// missing picture 170 is reported on stderr only.
const char kHelp[] =
    "Usage: brisel_render_skin [options]\n"
    "\n"
    "Renders the skin offscreen with the real controls and canvas, and writes PNG files:\n"
    "  login.png          the login window's controls over the background picture 170 on a\n"
    "                     plain desktop, 1100 x 750, as the two windows compose\n"
    "  game-titlebar.png  the game window's title bar, logo, name and buttons at the game\n"
    "                     window's width, as tall as the title bar picture\n"
    "\n"
    "Options:\n"
    "  --out DIR          folder for the files, made when missing (default: the current folder)\n"
    "  --width N          width of the game window (default 1250)\n"
    "  --hover            draw every button with its hover picture\n"
    "  --error            draw the login window in error mode (no page, the retry text)\n"
    "  --desktop RRGGBB   colour of the desktop behind the login window (default 3A4454)\n"
    "  --help             this text\n";

// The defaults are repeated in the help text, so change both together. The width's range is
// checked during parsing only; the title bar code relies on it.
struct Options {
    std::string out = ".";
    int32_t width = 1250;
    bool hover = false;
    bool error = false;
    COLORREF desktop = RGB(0x3A, 0x44, 0x54);
};

// Writes the colour only on success, so a rejected text leaves the caller's default in place.
bool ParseColour(const char* text, COLORREF& colour) {
    if (std::strlen(text) != 6) {
        return false;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 16);
    // strtoul stops at the first character that is no hex digit, so an end short of the terminator
    // means a stray character, as in 12G456.
    if (!end || *end != '\0') {
        return false;
    }
    // For 3A4454 the shift by 16 leaves 0x3A for red, the shift by 8 cut to a byte gives 0x44 for
    // green, and the low byte 0x54 is blue.
    colour = RGB(uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value));
    return true;
}

// 0: go on, 1: stop with success (help), 2: stop with a usage error.
int Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last fails its own branch and ends in the bad
        // argument message.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 1;
        } else if (arg == "--out" && hasValue) {
            options.out = argv[++i];
        } else if (arg == "--width" && hasValue) {
            // atoi gives 0 for text that does not start with a number, and the range check then
            // rejects it.
            options.width = std::atoi(argv[++i]);
            if (options.width < 200 || options.width > 10000) {
                std::fprintf(stderr, "brisel_render_skin: --width must be 200 to 10000\n");
                return 2;
            }
        } else if (arg == "--hover") {
            options.hover = true;
        } else if (arg == "--error") {
            options.error = true;
        } else if (arg == "--desktop" && hasValue && ParseColour(argv[i + 1], options.desktop)) {
            // The condition has already stored the colour, so only its argument is left to skip. A
            // malformed colour makes the condition false and is reported as a bad argument.
            ++i;
        } else {
            std::fprintf(stderr, "brisel_render_skin: bad argument '%s'\n%s", arg.c_str(), kHelp);
            return 2;
        }
    }
    return 0;
}

// Prints the path on stdout only after the file is written; failures go to stderr, so a script can
// read stdout as the list of finished files.
bool Save(const CImage& image, const Options& options, const char* name) {
    const std::string path = options.out + "/" + name;
    if (!platform::image::SavePng(image, false, Utf8ToWide(path))) {
        std::fprintf(stderr, "brisel_render_skin: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

void SetUpButton(CVXButton& button, uint32_t normal, uint32_t hover, const RECT& bounds,
                 bool hovered) {
    // The hover picture also serves as the third state's picture, so two numbers are enough for a
    // button.
    button.SetImages(nullptr, normal, hover, hover);
    button.m_hCursor = IDC_HAND;
    button.SetRect(bounds);
    // No pointer moves over an offscreen form, so the hover state has to be set by hand.
    if (hovered) {
        button.SetState(CVXButton::StateHover, false);
    }
}

// The login window (its layout and order of controls) over the background window.
bool RenderLogin(const Options& options) {
    CImage desk;
    desk.Create(1100, 750, 24, false);
    auto deskCanvas = CreateImageCanvas(desk);
    deskCanvas->FillSolidRect(RECT{0, 0, 1100, 750}, options.desktop);

    // The background window: picture 170 with per-pixel alpha.
    CImage picture;
    if (LoadSkinImage(nullptr, picture, 170)) {
        // Drawn at its own size with an overall opacity of 255, so only the picture's own alpha
        // decides how much of the desktop shows through.
        picture.AlphaBlend(deskCanvas.get(), 0, 0, picture.GetWidth(), picture.GetHeight(), 0, 0,
                           picture.GetWidth(), picture.GetHeight(), 255);
    } else {
        std::fprintf(stderr, "brisel_render_skin: picture 170 is missing\n");
    }

    // The login window: key-coloured background, buttons and the status text.
    CVXForm form;
    CVXImage background;
    background.m_bLoadedFromPng = LoadSkinImage(nullptr, background.m_image, 183);
    background.m_bTransparent = false;
    background.m_nInsetLeft = background.m_nInsetTop = background.m_nInsetRight =
        background.m_nInsetBottom = 5;
    background.SetRect(RECT{0, 0, 1100, 750});
    CVXButton close, minimise, site, service, pay, forum;
    SetUpButton(minimise, 192, 193, RECT{945, 181, 966, 199}, options.hover);
    SetUpButton(close, 188, 189, RECT{973, 181, 996, 199}, options.hover);
    SetUpButton(site, 194, 195, RECT{344, 224, 484, 256}, options.hover);
    SetUpButton(pay, 198, 199, RECT{513, 224, 654, 256}, options.hover);
    SetUpButton(service, 200, 201, RECT{853, 224, 994, 256}, options.hover);
    SetUpButton(forum, 190, 191, RECT{683, 224, 824, 256}, options.hover);
    CVXLabel status;
    status.SetRect(RECT{507, 456, 827, 482});
    status.SetTextColor(RGB(255, 255, 0), false);
    status.SetUnderline(1, false);
    status.SetFontSize(26, 0, false);
    status.m_hCursor = IDC_HAND;
    // The label joins the form in both modes; outside error mode it is given no text.
    if (options.error) {
        status.SetText(L"检测到您的网络异常，点击这里重试！", false);
    }
    for (CVXBaseControl* control : std::vector<CVXBaseControl*>{
             &background, &minimise, &close, &site, &pay, &service, &forum, &status}) {
        form.AddControl(control);
    }
    // The form is drawn on a layer of its own first. Copying the layer skips pixels equal to
    // SKIN_COLOR_KEY, so the desktop and picture 170 stay visible there; drawn straight onto the
    // desktop, the form would leave the key colour in the result.
    CImage layer;
    layer.Create(1100, 750, 24, false);
    auto layerCanvas = CreateImageCanvas(layer);
    form.Draw(layerCanvas.get());
    layer.TransparentBlt(deskCanvas.get(), 0, 0, 1100, 750, 0, 0, 1100, 750, SKIN_COLOR_KEY);

    // The browser view covers (335, 259) to (999, 679) once the page has loaded.
    if (!options.error) {
        const RECT page{335, 259, 335 + 664, 259 + 420};
        deskCanvas->FillSolidRect(page, RGB(246, 246, 246));
        HFONT font = CreateFont(16, 0, false, false, L"微软雅黑");
        deskCanvas->SelectFont(font);
        deskCanvas->SetBkMode(TRANSPARENT);
        deskCanvas->SetTextColor(RGB(150, 150, 150));
        RECT text = page;
        // DT_VCENTER takes effect only together with DT_SINGLELINE.
        deskCanvas->DrawText(L"登录页面（浏览器区域 664 × 420）", text,
                             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // The font is taken off the canvas before it is deleted, so the canvas is not left with a
        // dead handle.
        deskCanvas->SelectFont(nullptr);
        DeleteObject(font);
    }
    // The canvas is released before the image it draws on is saved.
    deskCanvas.reset();
    return Save(desk, options, "login.png");
}

// The game window's title bar, laid out for the width from the right edge.
bool RenderGameTitleBar(const Options& options) {
    const int32_t W = options.width;
    CVXForm form;
    CVXImage title;
    title.m_bLoadedFromPng = LoadSkinImage(nullptr, title.m_image, 219);
    CVXButton close, minimise, toggle, tray, settings, forum, site, pay, service;
    // The rectangles start empty because the positions depend on picture sizes, which are known
    // only after loading.
    SetUpButton(close, 186, 187, RECT{}, options.hover);
    SetUpButton(minimise, 207, 208, RECT{}, options.hover);
    SetUpButton(toggle, 205, 206, RECT{}, options.hover);
    SetUpButton(tray, 184, 185, RECT{}, options.hover);
    SetUpButton(settings, 217, 218, RECT{}, options.hover);
    SetUpButton(forum, 202, 203, RECT{}, options.hover);
    SetUpButton(site, 211, 212, RECT{}, options.hover);
    SetUpButton(pay, 213, 214, RECT{}, options.hover);
    SetUpButton(service, 215, 216, RECT{}, options.hover);
    CVXImage logo;
    logo.m_bLoadedFromPng = LoadSkinImage(nullptr, logo.m_image, 204);
    CVXLabel name;
    name.SetText(L"Umbrath", false);
    name.SetTextColor(RGB(255, 255, 0), false);
    for (CVXBaseControl* control :
         std::vector<CVXBaseControl*>{&title, &minimise, &close, &toggle, &tray, &settings, &forum,
                                      &site, &pay, &service, &logo, &name}) {
        form.AddControl(control);
    }

    const int32_t T = title.GetImageHeight();
    title.SetRect(RECT{0, 0, W, T});
    int32_t x = W;
    // Moves x left by the gap plus the button's width, so the gap lies on the button's right. With
    // W at 1250 and pictures 30 wide, a first call with gap 0 covers 1220 to 1250, a second 1190
    // to 1220, and a third with gap 20 covers 1140 to 1170.
    auto place = [&x](CVXButton& button, int32_t gap, int32_t top) {
        x -= gap + button.GetImageWidth();
        button.SetRect(RECT{x, top, x + button.GetImageWidth(), top + button.GetImageHeight()});
    };
    // The calls run from the right edge inwards and share x, so their order is the order on
    // screen, and a wider picture shifts the buttons placed after it.
    place(close, 0, 1);
    place(toggle, 0, 1);
    place(minimise, 0, 1);
    place(tray, 0, 1);
    place(settings, 20, 5);
    place(service, 5, 5);
    place(forum, 5, 5);
    place(site, 5, 5);
    place(pay, 5, 5);
    logo.SetRect(RECT{5, 2, 5 + logo.GetImageWidth(), logo.GetImageHeight()});
    const int32_t logoRight = logo.GetRect().right;
    // The name follows the logo's width, 10 pixels to its right, in a fixed box of 300 by 20.
    name.SetRect(RECT{logoRight + 10, 5, logoRight + 310, 25});

    CImage bar;
    // If the title picture yields no height, 27 rows keep the image from being created empty.
    bar.Create(W, T > 0 ? T : 27, 24, false);
    auto canvas = CreateImageCanvas(bar);
    canvas->FillSolidRect(RECT{0, 0, W, bar.GetHeight()}, RGB(255, 255, 255));
    form.Draw(canvas.get());
    canvas.reset();
    return Save(bar, options, "game-titlebar.png");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int parsed = Parse(argc, argv, options);
    if (parsed != 0) {
        // Help ends with 0 and bad usage with 2, which leaves 1 for a picture that could not be
        // saved.
        return parsed == 1 ? 0 : 2;
    }
    std::error_code ignored;
    // The error is dropped because a folder that could not be made shows up when saving fails.
    std::filesystem::create_directories(options.out, ignored);
    // Both renderers run before either result is tested, so a failure in the first does not
    // suppress the second picture.
    const bool login = RenderLogin(options);
    const bool game = RenderGameTitleBar(options);
    return login && game ? 0 : 1;
}
