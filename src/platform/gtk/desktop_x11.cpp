// Toggling the desktop through the window manager: read _NET_SHOWING_DESKTOP on the root
// window and ask for the opposite. Plain Xlib, so it needs no toolkit and fails quietly
// without a display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>

#include "platform/desktop.h"

namespace platform::desktop {
namespace {

// Scans the window manager's list of supported atoms, so that ToggleDesktop sends its request only
// where it is advertised. A missing list, a failed read and an empty list all give false.
bool Supported(Display* display, Window root, Atom wanted) {
    // With True the atom is looked up but not created; None means nobody on this server has ever
    // used the name.
    Atom supported = XInternAtom(display, "_NET_SUPPORTED", True);
    if (supported == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, root, supported, 0, 4096, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib returns format 32 items as an array of C longs, 8 bytes each on 64-bit systems.
        // Atom has that same width, so the cast steps correctly.
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i) {
            found = atoms[i] == wanted;
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

}  // namespace

bool ToggleDesktop() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    const Atom showing = XInternAtom(display, "_NET_SHOWING_DESKTOP", False);
    bool ok = Supported(display, root, showing);
    if (ok) {
        // Stays 0 when the property is absent or malformed, so the request is then to show the
        // desktop.
        long current = 0;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, root, showing, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data != nullptr && count == 1 && format == 32) {
            current = *reinterpret_cast<const long*>(data);
        }
        if (data != nullptr) {
            XFree(data);
        }
        XEvent event;
        std::memset(&event, 0, sizeof(event));
        event.xclient.type = ClientMessage;
        event.xclient.window = root;
        event.xclient.message_type = showing;
        event.xclient.format = 32;
        event.xclient.data.l[0] = current != 0 ? 0 : 1;
        // Sent to the root window with the substructure masks, the event reaches the window
        // manager. A nonzero result says only that it was sent, not that the desktop changed.
        ok = XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                        &event) != 0;
        XSync(display, False);
    }
    XCloseDisplay(display);
    return ok;
}

}  // namespace platform::desktop
