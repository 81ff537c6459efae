"""The compositor's own pointer under KWin, which has no input devices on its virtual backend: a
small Wayland client of KWin's fake input protocol (offered only to programs that KWin finds
named in a desktop file with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input). Its lines on
standard input are "move X Y", "press" and "release" (the left button); it answers each with
"ok" once KWin has had it. Standard library only: the Wayland wire protocol by hand.

Run with WAYLAND_DISPLAY and XDG_RUNTIME_DIR set; prints "ready" once the device exists."""

import struct
import sys

from wayland_pointer import Connection, read_string, string

BUTTON_LEFT = 0x110  # BTN_LEFT of the kernel's input codes


def fixed(value):
    return struct.pack("<i", int(value * 256))


def main():
    c = Connection()
    registry = c.new_id()
    c.send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
    done = c.new_id()
    c.send(1, 0, struct.pack("<I", done))  # wl_display.sync
    globals_ = {}
    for obj, opcode, body in c.events():
        if obj == registry and opcode == 0:
            name = struct.unpack_from("<I", body, 0)[0]
            interface, at = read_string(body, 4)
            globals_[interface] = (name, struct.unpack_from("<I", body, at)[0])
        elif obj == done:
            break
        elif obj == 1 and opcode == 0:
            sys.exit("wayland error")
    if "org_kde_kwin_fake_input" not in globals_ or globals_["org_kde_kwin_fake_input"][1] < 3:
        sys.exit("KWin offers no fake input to this program")
    name, offered = globals_["org_kde_kwin_fake_input"]
    device = c.new_id()
    c.send(registry, 0, struct.pack("<I", name) + string("org_kde_kwin_fake_input") +
           struct.pack("<II", min(offered, 4), device))
    c.send(device, 0, string("brisel tests") + string("the end-to-end tests' pointer"))

    def roundtrip():
        check = c.new_id()
        c.send(1, 0, struct.pack("<I", check))
        for obj, opcode, body in c.events():
            if obj == check:
                return
            if obj == 1 and opcode == 0:
                sys.exit("wayland error")
        sys.exit("KWin went away")
    roundtrip()
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["move"] and len(words) == 3:
            c.send(device, 9, fixed(float(words[1])) + fixed(float(words[2])))  # absolute
        elif words in (["press"], ["release"]):
            c.send(device, 2, struct.pack("<II", BUTTON_LEFT, 1 if words[0] == "press" else 0))
        roundtrip()
        print("ok", flush=True)


if __name__ == "__main__":
    main()
