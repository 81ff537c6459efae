"""The compositor's own pointer under KWin, which has no input devices on its virtual backend: a
small Wayland client of KWin's fake input protocol (offered only to programs that KWin finds
named in a desktop file with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input). Its lines on
standard input are "move X Y", "press" and "release" (the left button); it answers each with
"ok" once KWin has had it. Standard library only: the Wayland wire protocol by hand.

Run with WAYLAND_DISPLAY and XDG_RUNTIME_DIR set; prints "ready" once the device exists."""

import struct
import sys

from wayland_pointer import Connection, string

BUTTON_LEFT = 0x110  # BTN_LEFT of the kernel's input codes


def fixed(value):
    return struct.pack("<i", int(value * 256))


def main():
    c = Connection()
    globals_ = c.registry_globals()
    if "org_kde_kwin_fake_input" not in globals_ or globals_["org_kde_kwin_fake_input"][1] < 3:
        sys.exit("KWin offers no fake input to this program")
    device = c.bind(globals_, "org_kde_kwin_fake_input", 4)
    c.send(device, 0, string("brisel tests") + string("the end-to-end tests' pointer"))
    c.roundtrip()
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["move"] and len(words) == 3:
            c.send(device, 9, fixed(float(words[1])) + fixed(float(words[2])))  # absolute
        elif words in (["press"], ["release"]):
            c.send(device, 2, struct.pack("<II", BUTTON_LEFT, 1 if words[0] == "press" else 0))
        c.roundtrip()
        print("ok", flush=True)


if __name__ == "__main__":
    main()
