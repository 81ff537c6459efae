/*
 * Simulates a window system in memory so that window code can run and be inspected without a
 * desktop. Creating an instance installs it as the current window system, and destroying it puts
 * the previous one back. Window calls change records held in a map, and the resulting messages go
 * through Deliver to the registered window procedure, synchronously, while posted messages wait in
 * a locked queue until a message loop or DeliverPosted takes them. Painting happens on a
 * per-window image. Tests read the logged calls and delivered messages, and steer behaviour
 * through fields such as the cursor position, pressed keys and message box answers.
 */
#include "fake_window.h"

#include <algorithm>
#include <utility>

namespace {

// Grows a rectangle to the bounding box of both, so (0,0,10,10) with (20,20,30,30) becomes
// (0,0,30,30), gap included. Empty inputs are handled first, because a zeroed rectangle would
// otherwise drag the box to the origin: adding (10,10,20,20) to it would give (0,0,20,20).
void Unite(RECT& into, const RECT& add) {
    if (IsRectEmpty(add)) {
        return;
    }
    if (IsRectEmpty(into)) {
        into = add;
        return;
    }
    into = RECT{std::min(into.left, add.left), std::min(into.top, add.top),
                std::max(into.right, add.right), std::max(into.bottom, add.bottom)};
}

}  // namespace

// The earlier window system is remembered while this one takes its place. Nested instances must
// therefore be destroyed in reverse order, or the wrong one ends up installed.
FakeWindowSystem::FakeWindowSystem() : m_previous(SetWindowSystem(this)) {
    // The image has to exist before the canvas is made on it. GetDC hands out this one canvas.
    m_measureImage.Create(1, 1, 32, true);
    m_measureCanvas = CreateImageCanvas(m_measureImage);
}

FakeWindowSystem::~FakeWindowSystem() {
    SetWindowSystem(m_previous);
}

// Methods that log and also look up a window log first, so calls on a missing or destroyed window
// still show up in the list.
void FakeWindowSystem::Log(const std::string& name, HWND window, std::vector<intptr_t> args) {
    calls.push_back(Call{name, window, std::move(args)});
}

// Destroyed windows count as missing although their records stay in the map. Because a record is
// only marked, a Window pointer held across a message handler still points to a live object, but
// the window may be destroyed by then, so look it up again where that matters.
FakeWindowSystem::Window* FakeWindowSystem::Find(HWND window) {
    auto it = m_windows.find(window);
    return it == m_windows.end() || it->second->destroyed ? nullptr : it->second.get();
}

size_t FakeWindowSystem::Count(const std::string& name) const {
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

// Searches from the newest call backwards. The result points at the entry inside the list itself
// and is null when no call has that name.
const FakeWindowSystem::Call* FakeWindowSystem::Last(const std::string& name) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->name == name) {
            return &*it;
        }
    }
    return nullptr;
}

// Single route to a window procedure for sent, posted and internally raised messages. A missing
// window yields 0 and leaves no trace in the delivered list.
LRESULT FakeWindowSystem::Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = Find(window);
    if (!w) {
        return 0;
    }
    // Recorded before the handler runs, so messages raised inside the handler appear after the one
    // that caused them.
    delivered.push_back(Delivered{window, message, wParam, lParam});
    // The class is looked up on each delivery, so registering a name again also changes windows
    // that already exist. An unregistered class or a null procedure falls back to DefWindowProc.
    auto it = m_classes.find(w->className);
    if (it == m_classes.end() || !it->second.lpfnWndProc) {
        return DefWindowProc(window, message, wParam, lParam);
    }
    return it->second.lpfnWndProc(window, message, wParam, lParam);
}

// Runs until the queue is empty or WM_QUIT is taken out, including messages that handlers post
// along the way. Messages after WM_QUIT stay queued for the next call. The count includes those
// whose window is gone, but not WM_QUIT.
size_t FakeWindowSystem::DeliverPosted() {
    size_t count = 0;
    MSG message;
    while (GetMessage(message, nullptr, 0, 0) > 0) {
        DispatchMessage(message);
        ++count;
    }
    return count;
}

// Packs x into the low word and y into the high word, as mouse messages carry them. The position
// reported by GetCursorPos does not follow; a test that needs it sets cursorPos as well.
LRESULT FakeWindowSystem::Mouse(HWND window, UINT message, int32_t x, int32_t y, WPARAM keys) {
    return Deliver(window, message, keys, MAKELPARAM(x, y));
}

bool FakeWindowSystem::RegisterClass(const WNDCLASS& c) {
    Log("RegisterClass", nullptr);
    m_classes[c.className] = c;
    return true;
}

HWND FakeWindowSystem::CreateWindowEx(DWORD exStyle, const std::wstring& className,
                                      const std::wstring& title, DWORD style, int32_t x, int32_t y,
                                      int32_t width, int32_t height, HWND parent,
                                      HINSTANCE /*instance*/) {
    // Handles are spaced 0x10 apart and start above 0x1000, so they are not null; counter value 2
    // gives 0x1020. The counter only rises, so a destroyed window's handle is not given out again.
    HWND handle = reinterpret_cast<HWND>(static_cast<intptr_t>(0x1000 + 0x10 * m_nextHandle++));
    auto window = std::make_unique<Window>();
    window->className = className;
    window->title = title;
    // WS_VISIBLE is kept out of the stored style because GetWindowLong adds it back from the
    // visible flag. A new window gets no show step here, even if the caller passed that bit.
    window->style = style & ~WS_VISIBLE;
    window->exStyle = exStyle;
    window->parent = parent;
    window->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    // A window without area gets no surface, and BeginPaint returns null for it until a resize
    // creates one.
    if (width > 0 && height > 0) {
        window->surface.Create(width, height, 32, true);
    }
    // The record must be in the map before WM_CREATE, or Deliver would not find the window and its
    // handler could not use the handle. The handler's result is ignored.
    m_windows[handle] = std::move(window);
    Log("CreateWindowEx", handle,
        {static_cast<intptr_t>(exStyle), static_cast<intptr_t>(style), x, y, width, height});
    Deliver(handle, WM_CREATE, 0, 0);
    return handle;
}

bool FakeWindowSystem::DestroyWindow(HWND window) {
    Log("DestroyWindow", window);
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    // Children go first, each through the full sequence, so their WM_DESTROY arrives before the
    // parent's.
    for (auto& [handle, other] : m_windows) {
        if (!other->destroyed && other->parent == window) {
            DestroyWindow(handle);
        }
    }
    Deliver(window, WM_DESTROY, 0, 0);
    // Marked only after WM_DESTROY, so the handler can still query and use its window.
    w->destroyed = true;
    w->visible = false;
    if (m_focus == window) {
        m_focus = nullptr;
    }
    if (m_foreground == window) {
        m_foreground = nullptr;
    }
    return true;
}

bool FakeWindowSystem::IsWindow(HWND window) {
    return Find(window) != nullptr;
}

HWND FakeWindowSystem::GetParent(HWND window) {
    Window* w = Find(window);
    return w ? w->parent : nullptr;
}

bool FakeWindowSystem::SetWindowText(HWND window, const std::wstring& text) {
    Log("SetWindowText", window);
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    w->title = text;
    return true;
}

std::wstring FakeWindowSystem::GetWindowText(HWND window) {
    Window* w = Find(window);
    return w ? w->title : std::wstring();
}

LONG FakeWindowSystem::GetWindowLong(HWND window, int32_t index) {
    Window* w = Find(window);
    if (!w) {
        return 0;
    }
    // Visibility has one source, the visible flag, and is merged into the style here. Any index
    // other than GWL_STYLE reads the extended style.
    DWORD value = index == GWL_STYLE ? (w->style | (w->visible ? WS_VISIBLE : 0)) : w->exStyle;
    return static_cast<LONG>(value);
}

LONG FakeWindowSystem::SetWindowLong(HWND window, int32_t index, LONG value) {
    Log("SetWindowLong", window, {index, value});
    Window* w = Find(window);
    if (!w || (index != GWL_STYLE && index != GWL_EXSTYLE)) {
        return 0;
    }
    // Read through GetWindowLong so that the returned old style includes the visibility bit.
    // Writing WS_VISIBLE does not show or hide the window.
    const LONG previous = GetWindowLong(window, index);
    if (index == GWL_STYLE) {
        w->style = static_cast<DWORD>(value) & ~WS_VISIBLE;
    } else {
        w->exStyle = static_cast<DWORD>(value);
    }
    return previous;
}

// Shared by the calls that move or resize. The new rectangle is stored before any message goes
// out, so handlers already see it. WM_MOVE is sent only if the top-left corner changed and WM_SIZE
// only if the size did, in that order.
void FakeWindowSystem::Place(HWND window, const RECT& rect) {
    Window* w = Find(window);
    if (!w) {
        return;
    }
    const RECT old = w->rect;
    w->rect = rect;
    if (old.left != rect.left || old.top != rect.top) {
        Deliver(window, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
    }
    if (RectWidth(old) != RectWidth(rect) || RectHeight(old) != RectHeight(rect)) {
        // The WM_MOVE handler may have destroyed the window, so it is looked up again before its
        // surface is replaced.
        w = Find(window);
        if (w) {
            // At least one pixel each way, so a window shrunk to nothing still has a surface. The
            // surface is created anew, so what was painted before is not carried over.
            w->surface.Create(std::max(RectWidth(rect), 1), std::max(RectHeight(rect), 1), 32,
                              true);
        }
        Deliver(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(RectWidth(rect), RectHeight(rect)));
    }
}

bool FakeWindowSystem::SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t cx,
                                    int32_t cy, UINT flags) {
    Log("SetWindowPos", window,
        {reinterpret_cast<intptr_t>(insertAfter), x, y, cx, cy, static_cast<intptr_t>(flags)});
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    RECT rect = w->rect;
    // Moving shifts the old size to the new corner, then sizing sets right and bottom from it. A
    // window at (10,10,110,60) sent to 30,40 with size 200 by 80 becomes (30,40,130,90) and then
    // (30,40,230,120).
    if (!(flags & SWP_NOMOVE)) {
        rect = RECT{x, y, x + RectWidth(rect), y + RectHeight(rect)};
    }
    if (!(flags & SWP_NOSIZE)) {
        rect.right = rect.left + cx;
        rect.bottom = rect.top + cy;
    }
    // Visibility changes before Place, so WM_MOVE and WM_SIZE handlers see the new state.
    if (flags & SWP_SHOWWINDOW) {
        w->visible = true;
    }
    if (flags & SWP_HIDEWINDOW) {
        w->visible = false;
    }
    Place(window, rect);
    return true;
}

bool FakeWindowSystem::MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height,
                                  bool repaint) {
    Log("MoveWindow", window, {x, y, width, height, repaint});
    if (!Find(window)) {
        return false;
    }
    Place(window, RECT{x, y, x + width, y + height});
    return true;
}

// Returns the earlier visibility, not success. A minimised window counts as visible and iconic at
// once, and hiding or the default case leaves the iconic flag as it was. No message is sent.
bool FakeWindowSystem::ShowWindow(HWND window, int32_t command) {
    Log("ShowWindow", window, {command});
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    const bool was = w->visible;
    switch (command) {
        case SW_HIDE:
            w->visible = false;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            w->visible = true;
            w->iconic = true;
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            w->visible = true;
            w->iconic = false;
            break;
        default:
            w->visible = true;
            break;
    }
    return was;
}

bool FakeWindowSystem::UpdateWindow(HWND window) {
    Log("UpdateWindow", window);
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    // With nothing invalid no WM_PAINT goes out. The area is cleared by BeginPaint, so a handler
    // that skips BeginPaint is painted again on the next call.
    if (!IsRectEmpty(w->invalid)) {
        Paint(window);
    }
    return true;
}

bool FakeWindowSystem::IsWindowVisible(HWND window) {
    Window* w = Find(window);
    return w && w->visible;
}

bool FakeWindowSystem::IsIconic(HWND window) {
    Window* w = Find(window);
    return w && w->iconic;
}

bool FakeWindowSystem::GetClientRect(HWND window, RECT& rect) {
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    rect = RECT{0, 0, RectWidth(w->rect), RectHeight(w->rect)};
    return true;
}

bool FakeWindowSystem::GetWindowRect(HWND window, RECT& rect) {
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    rect = w->rect;
    return true;
}

// Windows have no frame here: the client area starts at the window's own corner. For a window at
// (100,50), client point (5,5) is screen point (105,55).
bool FakeWindowSystem::ClientToScreen(HWND window, POINT& point) {
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    point.x += w->rect.left;
    point.y += w->rect.top;
    return true;
}

bool FakeWindowSystem::ScreenToClient(HWND window, POINT& point) {
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    point.x -= w->rect.left;
    point.y -= w->rect.top;
    return true;
}

bool FakeWindowSystem::GetWorkArea(RECT& rect) {
    rect = workArea;
    return true;
}

bool FakeWindowSystem::GetDragFullWindows() {
    return dragFullWindows;
}

void FakeWindowSystem::SetDragFullWindows(bool on) {
    Log("SetDragFullWindows", nullptr, {on});
    dragFullWindows = on;
}

bool FakeWindowSystem::InvalidateRect(HWND window, const RECT* rect, bool erase) {
    Log("InvalidateRect", window, {erase});
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    const RECT all{0, 0, RectWidth(w->rect), RectHeight(w->rect)};
    RECT part;
    // A null rectangle means the whole client area, and parts outside it are dropped. The call
    // only collects area; painting waits for UpdateWindow or for RedrawWindow with RDW_UPDATENOW.
    if (IntersectRect(part, rect ? *rect : all, all)) {
        Unite(w->invalid, part);
    }
    return true;
}

bool FakeWindowSystem::RedrawWindow(HWND window, const RECT* rect, UINT flags) {
    Log("RedrawWindow", window,
        rect ? std::vector<intptr_t>{rect->left, rect->top, rect->right, rect->bottom, flags}
             : std::vector<intptr_t>{0, 0, 0, 0, flags});
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    if (flags & RDW_INVALIDATE) {
        const RECT all{0, 0, RectWidth(w->rect), RectHeight(w->rect)};
        RECT part;
        if (IntersectRect(part, rect ? *rect : all, all)) {
            Unite(w->invalid, part);
        }
    }
    // Checked after the invalidation above, so one call with both flags paints at once. With
    // RDW_UPDATENOW alone it paints whatever was already pending.
    if ((flags & RDW_UPDATENOW) && !IsRectEmpty(w->invalid)) {
        Paint(window);
    }
    return true;
}

void FakeWindowSystem::Paint(HWND window) {
    Deliver(window, WM_PAINT, 0, 0);
}

HDC FakeWindowSystem::BeginPaint(HWND window, PAINTSTRUCT& paint) {
    Log("BeginPaint", window);
    Window* w = Find(window);
    if (!w || w->surface.IsNull()) {
        return nullptr;
    }
    // The pending area is copied out before it is reset, so anything invalidated during painting
    // is kept for the next paint.
    paint.rcPaint = w->invalid;
    w->invalid = RECT{};
    // One canvas member serves all windows, so each BeginPaint needs its EndPaint before the next
    // begins. The returned handle belongs to this object and ends with EndPaint.
    m_paintCanvas = CreateImageCanvas(w->surface);
    if (m_paintCanvas) {
        m_paintCanvas->IntersectClipRect(paint.rcPaint);
    }
    paint.hdc = m_paintCanvas.get();
    return paint.hdc;
}

bool FakeWindowSystem::EndPaint(HWND window, const PAINTSTRUCT& /*paint*/) {
    Log("EndPaint", window);
    m_paintCanvas.reset();
    return true;
}

// Every window, even a missing one, gets the same canvas on the one-pixel image. It can answer
// measuring questions, but drawing on it does not reach a window's surface.
HDC FakeWindowSystem::GetDC(HWND window) {
    Log("GetDC", window);
    return m_measureCanvas.get();
}

bool FakeWindowSystem::ReleaseDC(HWND window, HDC /*dc*/) {
    Log("ReleaseDC", window);
    return true;
}

bool FakeWindowSystem::SetWindowRgn(HWND window, const RECT* region, bool redraw) {
    Log("SetWindowRgn", window,
        region ? std::vector<intptr_t>{region->left, region->top, region->right, region->bottom,
                                       redraw}
               : std::vector<intptr_t>{});
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    // A null region removes the clipping shape, and the flag tells that apart from a region that
    // happens to be empty.
    w->hasRegion = region != nullptr;
    w->region = region ? *region : RECT{};
    return true;
}

bool FakeWindowSystem::SetLayeredWindowAttributes(HWND window, COLORREF key, uint8_t alpha,
                                                  DWORD flags) {
    Log("SetLayeredWindowAttributes", window, {key, alpha, static_cast<intptr_t>(flags)});
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    w->layeredKey = key;
    w->layeredFlags = flags;
    return true;
}

bool FakeWindowSystem::UpdateLayeredWindow(HWND window, const POINT* position, const SIZE* /*size*/,
                                           const CImage* image, const POINT* /*source*/,
                                           COLORREF /*key*/, const BLENDFUNCTION* /*blend*/,
                                           DWORD flags) {
    Log("UpdateLayeredWindow", window, {static_cast<intptr_t>(flags)});
    Window* w = Find(window);
    if (!w) {
        return false;
    }
    if (image && !image->IsNull()) {
        // The picture replaces the surface, but the window's rectangle keeps its size because the
        // size argument is not used.
        w->surface = *image;
    }
    if (position) {
        // The size passed on is unchanged, so Place can send WM_MOVE but will not recreate the
        // surface just assigned.
        Place(window, RECT{position->x, position->y, position->x + RectWidth(w->rect),
                           position->y + RectHeight(w->rect)});
    }
    // Looked up again because the WM_MOVE handler may have destroyed the window.
    if (Window* again = Find(window)) {
        ++again->layeredUpdates;
    }
    return true;
}

HCURSOR FakeWindowSystem::SetCursor(HCURSOR c) {
    Log("SetCursor", nullptr, {static_cast<intptr_t>(c)});
    return std::exchange(cursor, c);
}

bool FakeWindowSystem::TrackMouseEvent(const TRACKMOUSEEVENT& track) {
    Log("TrackMouseEvent", track.hwndTrack,
        {static_cast<intptr_t>(track.dwFlags), static_cast<intptr_t>(track.dwHoverTime)});
    return true;
}

// Only records the handle and returns the previous one: the window is not checked and no focus
// message is sent.
HWND FakeWindowSystem::SetFocus(HWND window) {
    Log("SetFocus", window);
    return std::exchange(m_focus, window);
}

HWND FakeWindowSystem::GetFocus() {
    return m_focus;
}

HWND FakeWindowSystem::GetForegroundWindow() {
    return m_foreground;
}

bool FakeWindowSystem::SetForegroundWindow(HWND window) {
    Log("SetForegroundWindow", window);
    if (!Find(window)) {
        return false;
    }
    m_foreground = window;
    return true;
}

int16_t FakeWindowSystem::GetAsyncKeyState(int32_t key) {
    auto it = keysDown.find(key);
    // The high bit means the key is down, so the 16-bit result is negative for a pressed key.
    return it != keysDown.end() && it->second ? static_cast<int16_t>(0x8000) : 0;
}

bool FakeWindowSystem::GetCursorPos(POINT& point) {
    point = cursorPos;
    return true;
}

bool FakeWindowSystem::PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The lock covers the queue alone. The call log has no lock, and nothing is logged here.
    std::lock_guard<std::mutex> lock(m_queueLock);
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    m_queue.push_back(msg);
    return true;
}

LRESULT FakeWindowSystem::SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Log("SendMessage", window,
        {static_cast<intptr_t>(message), static_cast<intptr_t>(wParam), lParam});
    return Deliver(window, message, wParam, lParam);
}

LRESULT FakeWindowSystem::DefWindowProc(HWND window, UINT message, WPARAM wParam,
                                        LPARAM /*lParam*/) {
    Log("DefWindowProc", window, {static_cast<intptr_t>(message), static_cast<intptr_t>(wParam)});
    if (message == WM_CLOSE) {
        DestroyWindow(window);
    }
    // The test's callback runs in place of the system's own handling of the command and finishes
    // before this call returns.
    if (message == WM_SYSCOMMAND && systemLoop) {
        systemLoop(window, wParam);
    }
    return 0;
}

void FakeWindowSystem::PostQuitMessage(int32_t exitCode) {
    Log("PostQuitMessage", nullptr, {exitCode});
    PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

// Returns 0 for an empty queue as well as for WM_QUIT, so a message loop ends instead of blocking.
// The lock is released on return, before the message is dispatched, which lets handlers post
// without deadlocking on it. Window and range filters are ignored.
int32_t FakeWindowSystem::GetMessage(MSG& message, HWND /*window*/, UINT /*first*/, UINT /*last*/) {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (m_queue.empty()) {
        return 0;
    }
    message = m_queue.front();
    m_queue.pop_front();
    return message.message == WM_QUIT ? 0 : 1;
}

bool FakeWindowSystem::TranslateMessage(const MSG& /*message*/) {
    return false;
}

LRESULT FakeWindowSystem::DispatchMessage(const MSG& message) {
    return Deliver(message.hwnd, message.message, message.wParam, message.lParam);
}

int32_t FakeWindowSystem::MessageBox(HWND window, const std::wstring& text,
                                     const std::wstring& /*caption*/, UINT type) {
    Log("MessageBox", window, {static_cast<intptr_t>(type)});
    messageBoxTexts.push_back(text);
    // Answers are used up in the order the test queued them, whatever the box type. With none
    // left, a box with the MB_YESNO bit gets No and others get OK, so a test does not wait for a
    // user.
    if (messageBoxAnswers.empty()) {
        return (type & MB_YESNO) ? IDNO : IDOK;
    }
    const int32_t answer = messageBoxAnswers.front();
    messageBoxAnswers.pop_front();
    return answer;
}
