// Painting: every window has a back buffer of its client size into which WM_PAINT draws at
// once; the client area's draw handler shows it. On a scaled screen (GDK_SCALE) the buffer holds
// device pixels and is drawn in window pixels, so text and shapes are sharp and pictures are
// scaled once, on their way in. Layered windows are cut with the X Shape extension: a
// colour-keyed window loses the pixels of the key colour after every paint, a window with a
// picture (UpdateLayeredWindow) its fully transparent pixels, both for drawing and for the
// mouse, so presses there reach the window beneath. The shape is made from the device pixels,
// as the X window has them. Child views are never cut; a window region limits everything.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/gtk/canvas_cairo.h"
#include "platform/gtk/window_internal.h"
#include "platform/gtk/window_scale.h"

namespace platform::gtk {

namespace {

// Invalid areas are joined into one bounding rectangle per window and wait in its record until
// WM_PAINT is dispatched. BeginPaint and EndPaint then draw into the back buffer, queue the area
// for DrawClient and refresh the shape. UpdateLayeredWindow fills the buffer directly instead, and
// its picture flag keeps the paint path out from then on. UpdateShape reads the mask from the
// buffer's pixels and ApplyShape sends it to the X server, so the buffer must be finished first.
// The record is looked up again after Deliver and Place, since the window may be gone by then.
RECT Union(const RECT& a, const RECT& b) {
    if (IsRectEmpty(a)) {
        return b;
    }
    if (IsRectEmpty(b)) {
        return a;
    }
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// A colour-keyed window with an alpha channel on a composited screen shows the key colour as
// transparent pixels rather than through a shape (which a compositor under Xwayland ignores).
bool KeyDrawnTransparent(const WindowRecord& w) {
    return w.colourKeyed && w.rgbaVisual && w.composited;
}

// The record's rectangle is in screen coordinates; this one has the same size with its origin at
// 0, 0, in window pixels.
RECT ClientOf(const WindowRecord& w) {
    return RECT{0, 0, RectWidth(w.rect), RectHeight(w.rect)};
}

// XRectangle has 16-bit fields. A plain cast would turn 40000 into -25536; clamping gives 32767.
short ClampShort(int32_t v) {
    return static_cast<short>(std::clamp<int32_t>(v, std::numeric_limits<short>::min(),
                                                  std::numeric_limits<short>::max()));
}

// Extents are unsigned in X, so a negative width must become 0 rather than a huge value.
unsigned short ClampExtent(int32_t v) {
    return static_cast<unsigned short>(
        std::clamp<int32_t>(v, 0, std::numeric_limits<unsigned short>::max()));
}

std::vector<XRectangle> ToX(const std::vector<RECT>& rects) {
    std::vector<XRectangle> out;
    out.reserve(rects.size());
    for (const RECT& r : rects) {
        out.push_back(XRectangle{ClampShort(r.left), ClampShort(r.top), ClampExtent(RectWidth(r)),
                                 ClampExtent(RectHeight(r))});
    }
    return out;
}

// The part of the client area that a window's back buffer holds: the whole of it for a window
// shaped from its own pixels, else what the child views leave uncovered (at least a pixel, so
// that a paint always has somewhere to go).
RECT PaintedArea(const WindowRecord& w) {
    const RECT client = ClientOf(w);
    if (w.picture || w.colourKeyed || (w.exStyle & WS_EX_LAYERED)) {
        return client;
    }
    // The children stand in window pixels; the client's own edges stay its logical ones.
    const RECT pixels = fit::OutEdges(client);
    const RECT uncovered = UncoveredBounds(pixels, w.childRects);
    RECT area = fit::InCovering(uncovered);
    if (!IsRectEmpty(uncovered)) {
        area.left = uncovered.left == pixels.left ? client.left : area.left;
        area.top = uncovered.top == pixels.top ? client.top : area.top;
        area.right = uncovered.right == pixels.right ? client.right : area.right;
        area.bottom = uncovered.bottom == pixels.bottom ? client.bottom : area.bottom;
    }
    const RECT wanted = area;
    IntersectRect(area, wanted, client);
    if (IsRectEmpty(area) && !IsRectEmpty(client)) {
        return RECT{0, 0, 1, 1};
    }
    return area;
}

// An ARGB32 surface over pages of its own, cleared, which go back to the system when it is
// destroyed: from the heap, a buffer freed while the window is hidden would mostly stay with
// the process.
cairo_surface_t* CreatePixels(int32_t width, int32_t height) {
    struct Mapping {
        void* data;
        size_t bytes;
    };
    static cairo_user_data_key_t key;
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (width <= 0 || height <= 0 || stride <= 0) {
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    }
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, -1);  // an error surface
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32, width, height, stride);
    auto* mapping = new Mapping{data, bytes};
    const cairo_status_t status = cairo_surface_set_user_data(surface, &key, mapping, [](void* p) {
        auto* m = static_cast<Mapping*>(p);
        munmap(m->data, m->bytes);
        delete m;
    });
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        munmap(data, bytes);
        delete mapping;
        return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, -1);  // an error surface
    }
    return surface;
}

// A canvas for measuring text, over a surface of its own.
struct ScratchCanvas {
    // The surface and the context are raw pointers that the struct does not release by itself;
    // ReleaseDC destroys them, after the canvas that draws through them.
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    std::unique_ptr<ICanvas> canvas;
};

std::vector<ScratchCanvas>& Scratches() {
    static std::vector<ScratchCanvas> scratches;
    return scratches;
}

}  // namespace

int32_t GtkWindowSystem::DeviceScale(const WindowRecord& w) const {
    int32_t scale = 1;
    if (w.top) {
        scale = gtk_widget_get_scale_factor(w.top);
    } else {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (!monitor && display && gdk_display_get_n_monitors(display) > 0) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
    }
    return std::clamp(scale, 1, 8);
}

void GtkWindowSystem::ResizeBackBuffer(WindowRecord& w) {
    const int32_t scale = DeviceScale(w);
    const RECT area = w.released ? RECT{} : PaintedArea(w);
    if (w.back && area == w.backArea && scale == w.scale) {
        return;
    }
    cairo_surface_t* old = w.back;
    w.back = nullptr;
    w.backArea = RECT{};
    w.scale = scale;
    // The buffer holds the window pixels of the area, scale device pixels to each.
    const RECT out = fit::OutEdges(area);
    const int32_t width = RectWidth(out);
    const int32_t height = RectHeight(out);
    // Sizes beyond what X and cairo take leave the window without a buffer, as a failed
    // allocation does.
    constexpr int32_t kLargest = 32767;
    if (width > 0 && height > 0 && width <= kLargest / scale && height <= kLargest / scale) {
        w.back = CreatePixels(width * scale, height * scale);
        if (cairo_surface_status(w.back) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(w.back);
            w.back = nullptr;
        } else {
            // Drawn in logical window coordinates whatever part of the window it holds.
            const double drawn = scale * fit::Factor();
            cairo_surface_set_device_scale(w.back, drawn, drawn);
            cairo_surface_set_device_offset(w.back, -out.left * scale, -out.top * scale);
            w.backArea = area;
        }
        if (w.back && old) {
            // Keep what was shown; the part that is new is invalid.
            cairo_t* cr = cairo_create(w.back);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, old, 0, 0);
            cairo_paint(cr);
            cairo_destroy(cr);
        }
    }
    if (old) {
        cairo_surface_destroy(old);
    }
    w.maskStale = true;
    RECT clipped;
    IntersectRect(clipped, w.invalid, ClientOf(w));
    w.invalid = clipped;
}

void GtkWindowSystem::OnChildrenMoved(WindowRecord& w) {
    const RECT before = w.backArea;
    ResizeBackBuffer(w);
    if (w.backArea != before && !IsRectEmpty(w.backArea)) {
        Invalidate(w, &w.backArea, true);
    }
}

void GtkWindowSystem::ReleaseBackBuffer(WindowRecord& w) {
    if (w.released || !w.back) {
        return;
    }
    if (w.picture) {
        // Nothing paints a picture again: its pixels are kept, compressed (the background's
        // takes a fifth of its size or less). The compressor writes into pages of its own, so
        // that the heap does not keep a buffer of the picture's size.
        cairo_surface_flush(w.back);
        const int32_t stride = cairo_image_surface_get_stride(w.back);
        const uLong size =
            static_cast<uLong>(stride) * static_cast<uLong>(cairo_image_surface_get_height(w.back));
        const size_t room = compressBound(size);
        void* out = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (out == MAP_FAILED) {
            return;  // kept as it is
        }
        uLongf packed = room;
        const bool done =
            compress2(static_cast<Bytef*>(out), &packed, cairo_image_surface_get_data(w.back), size,
                      Z_BEST_SPEED) == Z_OK;
        if (done) {
            const auto* begin = static_cast<const uint8_t*>(out);
            w.stowed = WindowRecord::Stowed{std::vector<uint8_t>(begin, begin + packed), w.backArea,
                                            w.scale, stride};
        }
        munmap(out, room);
        if (!done) {
            return;
        }
    }
    cairo_surface_destroy(w.back);
    w.back = nullptr;
    w.backArea = RECT{};
    w.released = true;
    w.mask.Reset(0, 0);
    w.maskStale = true;
}

void GtkWindowSystem::RestoreBackBuffer(WindowRecord& w) {
    if (!w.released) {
        return;
    }
    w.released = false;
    WindowRecord::Stowed stowed = std::move(w.stowed);
    w.stowed = WindowRecord::Stowed{};
    if (w.picture && !stowed.bytes.empty()) {
        // The picture as it was, resized like a shown one if the window changed meanwhile.
        const RECT out = fit::OutEdges(stowed.area);
        const int32_t width = RectWidth(out) * stowed.scale;
        const int32_t height = RectHeight(out) * stowed.scale;
        cairo_surface_t* picture = CreatePixels(width, height);
        uLongf size = static_cast<uLongf>(stowed.stride) * static_cast<uLongf>(height);
        if (cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS &&
            cairo_image_surface_get_stride(picture) == stowed.stride &&
            uncompress(cairo_image_surface_get_data(picture), &size, stowed.bytes.data(),
                       stowed.bytes.size()) == Z_OK) {
            cairo_surface_mark_dirty(picture);
            const double drawn = stowed.scale * fit::Factor();
            cairo_surface_set_device_scale(picture, drawn, drawn);
            cairo_surface_set_device_offset(picture, -out.left * stowed.scale,
                                            -out.top * stowed.scale);
            w.back = picture;
            w.backArea = stowed.area;
            w.scale = stowed.scale;
        } else {
            cairo_surface_destroy(picture);
        }
    }
    ResizeBackBuffer(w);
    if (w.picture) {
        Present(w, ClientOf(w));
        UpdateShape(w, nullptr);
    } else {
        Invalidate(w, nullptr, true);
    }
}

void GtkWindowSystem::OnScaleChanged(WindowRecord& w) {
    if (DeviceScale(w) == w.scale) {
        return;
    }
    // A picture is kept (scaled from what was shown); anything else is painted again.
    ResizeBackBuffer(w);
    Invalidate(w, nullptr, true);
    // Shows the rescaled copy without waiting for the repaint.
    Present(w, ClientOf(w));
    UpdateShape(w, nullptr);
}

// A null rectangle means the whole client area, and a rectangle wholly outside it changes nothing.
void GtkWindowSystem::Invalidate(WindowRecord& w, const RECT* rect, bool erase) {
    if (w.picture) {
        return;  // the picture is the content; nothing paints it
    }
    RECT r = ClientOf(w);
    if (rect && !IntersectRect(r, *rect, ClientOf(w))) {
        return;
    }
    if (IsRectEmpty(r)) {
        return;
    }
    // One rectangle holds everything, so distant areas grow into their bounding box: {0,0,10,10}
    // and {90,90,100,100} become {0,0,100,100}.
    w.invalid = Union(w.invalid, r);
    // Once asked for, the erase stays until BeginPaint takes it or the area is validated, even if
    // later calls do not ask for it.
    w.erase = w.erase || erase;
}

// A window whose paint is in progress is passed over, so its WM_PAINT does not start again inside
// itself.
WindowRecord* GtkWindowSystem::FindPaintable() {
    for (const auto& [handle, w] : m_windows) {
        if (w->visible && !w->picture && !w->paintCanvas && !IsRectEmpty(w->invalid)) {
            return w.get();
        }
    }
    return nullptr;
}

// Dispatches directly rather than through the queue, so the painting is done on return. The
// handler may destroy the window, which is why w is not touched afterwards.
void GtkWindowSystem::PaintNow(WindowRecord& w) {
    if (!w.visible || w.picture || w.paintCanvas || IsRectEmpty(w.invalid)) {
        return;
    }
    MSG paint;
    paint.hwnd = w.handle;
    paint.message = WM_PAINT;
    DispatchMessage(paint);
}

bool GtkWindowSystem::InvalidateRect(HWND window, const RECT* rect, bool erase) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    Invalidate(*w, rect, erase);
    return true;
}

bool GtkWindowSystem::RedrawWindow(HWND window, const RECT* rect, UINT flags) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    if (flags & RDW_INVALIDATE) {
        // RDW_NOERASE wins over RDW_ERASE when both are given.
        Invalidate(*w, rect, (flags & RDW_ERASE) && !(flags & RDW_NOERASE));
    }
    if ((flags & RDW_VALIDATE) && !(flags & RDW_INVALIDATE)) {
        RECT common;
        // One rectangle cannot hold what a partial validation would leave over, so the area is
        // cleared only if the given one covers it all. With {0,0,50,50} invalid, {0,0,100,50}
        // clears it and {0,0,25,50} changes nothing.
        if (!rect || (IntersectRect(common, *rect, w->invalid) && common == w->invalid)) {
            w->invalid = RECT{};
            w->erase = false;
        }
    }
    // Comes last so that it also paints what this same call invalidated.
    if (flags & RDW_UPDATENOW) {
        PaintNow(*w);
    }
    return true;
}

bool GtkWindowSystem::UpdateWindow(HWND window) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    PaintNow(*w);
    return true;
}

HDC GtkWindowSystem::BeginPaint(HWND window, PAINTSTRUCT& paint) {
    WindowRecord* w = Find(window);
    paint = PAINTSTRUCT{};
    if (!w || w->paintCanvas || !w->back) {
        return nullptr;
    }
    RECT r;
    IntersectRect(r, w->invalid, w->backArea);
    const bool erase = w->erase;
    w->invalid = RECT{};
    w->erase = false;
    w->paintContext = cairo_create(w->back);
    AddPixelRectangle(w->paintContext, r);
    cairo_clip(w->paintContext);
    w->paintCanvas = CreateCairoCanvas(w->paintContext);
    if (!w->paintCanvas) {
        cairo_destroy(w->paintContext);
        w->paintContext = nullptr;
        return nullptr;
    }
    w->painting = r;
    paint.hdc = w->paintCanvas.get();
    paint.rcPaint = r;
    if (erase && !IsRectEmpty(r)) {
        const HDC dc = paint.hdc;
        const bool erased = Deliver(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
        if (!Find(window)) {
            return nullptr;
        }
        paint.fErase = !erased;
    }
    return paint.hdc;
}

bool GtkWindowSystem::EndPaint(HWND window, const PAINTSTRUCT& /*paint*/) {
    WindowRecord* w = Find(window);
    if (!w || !w->paintCanvas) {
        return false;
    }
    // The canvas goes before the context it draws through.
    w->paintCanvas.reset();
    cairo_destroy(w->paintContext);
    w->paintContext = nullptr;
    // UpdateShape reads the pixel memory directly, so pending drawing has to reach it first.
    cairo_surface_flush(w->back);
    const RECT painted = w->painting;
    w->painting = RECT{};
    Present(*w, painted);
    // Passing the painted rectangle limits the mask scan to its rows.
    UpdateShape(*w, &painted);
    return true;
}

// Each call makes a separate canvas, whatever the window, and each needs its own ReleaseDC.
// Nothing drawn on it reaches the screen.
HDC GtkWindowSystem::GetDC(HWND /*window*/) {
    ScratchCanvas scratch;
    scratch.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    scratch.cr = cairo_create(scratch.surface);
    scratch.canvas = CreateCairoCanvas(scratch.cr);
    if (!scratch.canvas) {
        cairo_destroy(scratch.cr);
        cairo_surface_destroy(scratch.surface);
        return nullptr;
    }
    // The canvas itself stays where it is when its owner moves into the vector or the vector
    // grows, so this pointer stays valid until ReleaseDC.
    const HDC dc = scratch.canvas.get();
    Scratches().push_back(std::move(scratch));
    return dc;
}

// A canvas from BeginPaint is not in the list, so it is refused and left untouched.
bool GtkWindowSystem::ReleaseDC(HWND /*window*/, HDC dc) {
    auto& scratches = Scratches();
    const auto it = std::find_if(scratches.begin(), scratches.end(),
                                 [dc](const ScratchCanvas& s) { return s.canvas.get() == dc; });
    if (it == scratches.end()) {
        return false;
    }
    it->canvas.reset();
    cairo_destroy(it->cr);
    cairo_surface_destroy(it->surface);
    scratches.erase(it);
    return true;
}

void GtkWindowSystem::Present(WindowRecord& w, const RECT& rect) {
    if (w.client && gtk_widget_get_realized(w.client) && !IsRectEmpty(rect)) {
        const RECT out = fit::OutCovering(rect);
        gtk_widget_queue_draw_area(w.client, out.left, out.top, RectWidth(out), RectHeight(out));
    }
}

void GtkWindowSystem::DrawClient(WindowRecord& w, cairo_t* cr) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (!w.back) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        return;
    }
    // Outside the buffer the child views paint. The buffer goes to the X server in pieces of
    // at most kPiecePixels device pixels, which cairo sends as they are: it copies larger
    // pieces into shared memory first, into pools that keep their pages. The handler draws in
    // window pixels, the buffer in logical ones: under a fit scale the source is drawn back
    // to window pixels, where it meets the window's pixels one to one.
    constexpr int32_t kPiecePixels = 2048;
    const double scale = w.scale;
    cairo_set_source_surface(cr, w.back, 0, 0);
    if (fit::Scaled()) {
        cairo_matrix_t toLogical;
        cairo_matrix_init_scale(&toLogical, 1 / fit::Factor(), 1 / fit::Factor());
        cairo_pattern_set_matrix(cairo_get_source(cr), &toLogical);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    }
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    std::vector<RECT> parts;
    if (clip->status == CAIRO_STATUS_SUCCESS) {
        for (int i = 0; i < clip->num_rectangles; ++i) {
            const cairo_rectangle_t& c = clip->rectangles[i];
            parts.push_back(RECT{static_cast<int32_t>(std::floor(c.x)),
                                 static_cast<int32_t>(std::floor(c.y)),
                                 static_cast<int32_t>(std::ceil(c.x + c.width)),
                                 static_cast<int32_t>(std::ceil(c.y + c.height))});
        }
    } else {
        double x1 = 0;
        double y1 = 0;
        double x2 = 0;
        double y2 = 0;
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        parts.push_back(
            RECT{static_cast<int32_t>(std::floor(x1)), static_cast<int32_t>(std::floor(y1)),
                 static_cast<int32_t>(std::ceil(x2)), static_cast<int32_t>(std::ceil(y2))});
    }
    cairo_rectangle_list_destroy(clip);
    if (KeyDrawnTransparent(w)) {
        // Composited: the key colour's pixels stay transparent, the rest shows the buffer.
        cairo_save(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        for (const RECT& shown : w.mask.Rectangles()) {
            cairo_rectangle(cr, shown.left / scale, shown.top / scale, RectWidth(shown) / scale,
                            RectHeight(shown) / scale);
        }
        cairo_clip(cr);
    }
    const RECT backPixels = fit::OutEdges(w.backArea);
    for (const RECT& part : parts) {
        RECT r;
        if (!IntersectRect(r, part, backPixels)) {
            continue;
        }
        // Device pixels from here on.
        const int32_t left = r.left * w.scale;
        const int32_t right = r.right * w.scale;
        const int32_t bottom = r.bottom * w.scale;
        const int32_t columns = std::min(right - left, kPiecePixels);
        const int32_t rows = std::max(1, kPiecePixels / columns);
        for (int32_t y = r.top * w.scale; y < bottom; y += rows) {
            for (int32_t x = left; x < right; x += columns) {
                cairo_rectangle(cr, x / scale, y / scale, std::min(columns, right - x) / scale,
                                std::min(rows, bottom - y) / scale);
                cairo_fill(cr);
            }
        }
    }
    cairo_restore(cr);
}

bool GtkWindowSystem::SetWindowRgn(HWND window, const RECT* region, bool /*redraw*/) {
    WindowRecord* w = Find(window);
    if (!w) {
        return false;
    }
    w->hasRegion = region != nullptr;
    w->region = region ? *region : RECT{};
    // The region is no part of the pixel mask, so the mask need not be computed again.
    ApplyShape(*w);
    return true;
}

bool GtkWindowSystem::SetLayeredWindowAttributes(HWND window, COLORREF key, uint8_t alpha,
                                                 DWORD flags) {
    WindowRecord* w = Find(window);
    if (!w || !(w->exStyle & WS_EX_LAYERED)) {
        return false;
    }
    const bool wasPicture = w->picture;
    // Must come before the Invalidate below, which does nothing while the picture flag is set.
    w->picture = false;
    w->colourKeyed = (flags & LWA_COLORKEY) != 0;
    w->key = key;
    // The new key can change pixels anywhere, so the mask is rebuilt over the full height.
    w->maskStale = true;
    if (w->top) {
        gtk_widget_set_opacity(w->top, (flags & LWA_ALPHA) ? alpha / 255.0 : 1.0);
    }
    if (wasPicture) {
        Invalidate(*w, nullptr, true);
    }
    UpdateShape(*w, nullptr);
    return true;
}

bool GtkWindowSystem::UpdateLayeredWindow(HWND window, const POINT* position, const SIZE* size,
                                          const CImage* image, const POINT* source, COLORREF key,
                                          const BLENDFUNCTION* blend, DWORD flags) {
    WindowRecord* w = Find(window);
    if (!w || !(w->exStyle & WS_EX_LAYERED)) {
        return false;
    }
    w->picture = true;
    w->colourKeyed = false;
    w->invalid = RECT{};
    w->erase = false;
    RECT rect = w->rect;
    if (position) {
        OffsetRect(rect, position->x - rect.left, position->y - rect.top);
    }
    if (size) {
        rect.right = rect.left + std::max(size->cx, 0);
        rect.bottom = rect.top + std::max(size->cy, 0);
    }
    if (w->released) {
        w->released = false;  // a new picture replaces the one kept while hidden
        w->stowed = WindowRecord::Stowed{};
    }
    Place(*w, rect, false);
    if ((w = Find(window)) == nullptr) {
        return true;
    }
    w->invalid = RECT{};
    ResizeBackBuffer(*w);
    if (!w->back) {
        return true;
    }
    // The picture is composed in logical pixels; on a scaled screen or under a fit scale it is
    // then scaled smoothly into the device pixels of the buffer.
    const int32_t width = RectWidth(w->rect);
    const int32_t height = RectHeight(w->rect);
    cairo_surface_t* target = w->back;
    const double drawn = w->scale * fit::Factor();
    if (drawn != 1) {
        target = CreatePixels(width, height);
        if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(target);
            return true;
        }
    }
    const int32_t stride = cairo_image_surface_get_stride(target);
    cairo_surface_flush(target);
    uint8_t* pixels = cairo_image_surface_get_data(target);
    const POINT from = source ? *source : POINT{};
    const bool perPixel = (flags & ULW_ALPHA) && !(flags & ULW_OPAQUE) && image &&
                          image->GetBPP() == 32 && image->HasAlpha() &&
                          (!blend || (blend->AlphaFormat & AC_SRC_ALPHA));
    const uint32_t constant = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
    const bool keyed = (flags & ULW_COLORKEY) != 0;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, out += 4) {
            const uint8_t* in = image ? image->GetPixelAddress(from.x + x, from.y + y) : nullptr;
            if (!in) {
                std::memset(out, 0, 4);
                continue;
            }
            uint32_t b = in[0];
            uint32_t g = in[1];
            uint32_t r = in[2];
            uint32_t a = perPixel ? in[3] : 255;
            if (keyed && r == GetRValue(key) && g == GetGValue(key) && b == GetBValue(key)) {
                b = g = r = a = 0;
            }
            if (constant != 255) {
                b = (b * constant + 127) / 255;
                g = (g * constant + 127) / 255;
                r = (r * constant + 127) / 255;
                a = (a * constant + 127) / 255;
            }
            out[0] = static_cast<uint8_t>(b);
            out[1] = static_cast<uint8_t>(g);
            out[2] = static_cast<uint8_t>(r);
            out[3] = static_cast<uint8_t>(a);
        }
    }
    cairo_surface_mark_dirty(target);
    if (target != w->back) {
        cairo_t* cr = cairo_create(w->back);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, target, 0, 0);
        // Made smaller, every pixel of the picture counts.
        cairo_pattern_set_filter(cairo_get_source(cr),
                                 drawn < 1 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(target);
        cairo_surface_flush(w->back);
    }
    Present(*w, ClientOf(*w));
    UpdateShape(*w, nullptr);
    return true;
}

void GtkWindowSystem::UpdateShape(WindowRecord& w, const RECT* changed) {
    if (!w.picture && !w.colourKeyed) {
        if (w.shaped || w.hasRegion) {
            ApplyShape(w);
        }
        return;
    }
    if (!w.back) {
        w.mask.Reset(0, 0);
        ApplyShape(w);
        return;
    }
    // The mask has the buffer's device pixels, as the X window does.
    const int32_t width = cairo_image_surface_get_width(w.back);
    const int32_t height = cairo_image_surface_get_height(w.back);
    int32_t top = 0;
    int32_t bottom = height;
    if (w.maskStale || w.mask.Width() != width || w.mask.Height() != height) {
        w.mask.Reset(width, height);
        w.maskStale = false;
    } else if (changed) {
        const RECT rows = fit::OutCovering(*changed);
        top = rows.top * w.scale;
        bottom = rows.bottom * w.scale;
    }
    cairo_surface_flush(w.back);
    const bool differs =
        w.mask.Update(cairo_image_surface_get_data(w.back), cairo_image_surface_get_stride(w.back),
                      top, bottom, w.picture ? ShapeRule::kAlpha : ShapeRule::kColourKey, w.key);
    if (differs || !w.shaped) {
        ApplyShape(w);
    }
}

void GtkWindowSystem::ApplyShape(WindowRecord& w) {
    if (!w.top || !gtk_widget_get_realized(w.top)) {
        return;  // applied when it is realised
    }
    GdkWindow* gdkWindow = gtk_widget_get_window(w.top);
    GdkDisplay* display = gdk_display_get_default();
    if (!gdkWindow || !GDK_IS_X11_DISPLAY(display)) {
        return;
    }
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    const Window xid = GDK_WINDOW_XID(gdkWindow);
    const bool pixels = w.picture || w.colourKeyed;
    RECT whole;
    const bool region =
        w.hasRegion && !(IntersectRect(whole, w.region, ClientOf(w)) && whole == ClientOf(w));
    if (!pixels && !region) {
        if (w.shaped) {
            XShapeCombineMask(x, xid, ShapeBounding, 0, 0, None, ShapeSet);
            XShapeCombineMask(x, xid, ShapeInput, 0, 0, None, ShapeSet);
            w.shaped = false;
        }
        return;
    }
    // X takes device pixels; the mask has them already, the children stand in window pixels.
    std::vector<XRectangle> shown =
        pixels ? ToX(w.mask.Rectangles()) : ToX(ScaleRects({fit::OutEdges(ClientOf(w))}, w.scale));
    std::vector<XRectangle> children = ToX(ScaleRects(w.childRects, w.scale));
    std::vector<XRectangle> limit = ToX(ScaleRects({fit::OutEdges(w.region)}, w.scale));
    // A colour-keyed window with an alpha channel shows the key colour transparent itself;
    // only the mouse is cut, so that presses there still reach the window beneath.
    const bool drawnTransparent = KeyDrawnTransparent(w) && !region;
    if (drawnTransparent) {
        XShapeCombineMask(x, xid, ShapeBounding, 0, 0, None, ShapeSet);
    }
    for (const int kind : {ShapeBounding, ShapeInput}) {
        if (drawnTransparent && kind == ShapeBounding) {
            continue;
        }
        XShapeCombineRectangles(x, xid, kind, 0, 0, shown.data(), static_cast<int>(shown.size()),
                                ShapeSet, YXBanded);
        if (pixels && !children.empty()) {
            XShapeCombineRectangles(x, xid, kind, 0, 0, children.data(),
                                    static_cast<int>(children.size()), ShapeUnion, Unsorted);
        }
        if (region) {
            XShapeCombineRectangles(x, xid, kind, 0, 0, limit.data(), 1, ShapeIntersect, Unsorted);
        }
    }
    w.shaped = true;
}

}  // namespace platform::gtk
