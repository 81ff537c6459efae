"""A pointer device for a compositor that has none (sway on its headless backend): a small
Wayland client that makes a virtual pointer (the wlr virtual pointer protocol) and keeps it while
it runs, so that the seat has a pointer and the compositor's own pointer commands reach the
windows under it. Standard library only: the Wayland wire protocol by hand.

Run with WAYLAND_DISPLAY and XDG_RUNTIME_DIR set; prints "ready" once the device exists."""

import os
import socket
import struct
import sys


class Connection:
    def __init__(self):
        path = os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"])
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2
        self.buffer = b""

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("<II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    def events(self):
        while True:
            while len(self.buffer) >= 8:
                obj, word = struct.unpack("<II", self.buffer[:8])
                size = word >> 16
                if len(self.buffer) < size:
                    break
                body, self.buffer = self.buffer[8:size], self.buffer[size:]
                yield obj, word & 0xFFFF, body
            data = self.sock.recv(65536)
            if not data:
                return
            self.buffer += data

    def roundtrip(self, on_event=None):
        """Waits until the compositor has handled every request sent so far; the events that
        come meanwhile go to on_event(obj, opcode, body)."""
        check = self.new_id()
        self.send(1, 0, struct.pack("<I", check))  # wl_display.sync
        for obj, opcode, body in self.events():
            if obj == check:
                return
            if obj == 1 and opcode == 0:  # wl_display.error
                sys.exit("wayland error")
            if on_event is not None:
                on_event(obj, opcode, body)
        sys.exit("the compositor went away")

    def registry_globals(self):
        """The registry (bound as self.registry) and its globals: interface -> (name,
        version)."""
        self.registry = self.new_id()
        self.send(1, 1, struct.pack("<I", self.registry))  # wl_display.get_registry
        found = {}

        def on_event(obj, opcode, body):
            if obj == self.registry and opcode == 0:
                name = struct.unpack_from("<I", body, 0)[0]
                interface, at = read_string(body, 4)
                found[interface] = (name, struct.unpack_from("<I", body, at)[0])
        self.roundtrip(on_event)
        return found

    def bind(self, globals_, interface, version):
        """Binds a global at the lower of version and the offered one; its new object."""
        name, offered = globals_[interface]
        new = self.new_id()
        self.send(self.registry, 0, struct.pack("<I", name) + string(interface) +
                  struct.pack("<II", min(version, offered), new))
        return new


def string(text):
    raw = text.encode() + b"\0"
    return struct.pack("<I", len(raw)) + raw + b"\0" * (-len(raw) % 4)


def read_string(body, at):
    length = struct.unpack_from("<I", body, at)[0]
    return body[at + 4:at + 4 + length - 1].decode(), at + 4 + length + (-length % 4)


def main():
    c = Connection()
    globals_ = c.registry_globals()
    if "zwlr_virtual_pointer_manager_v1" not in globals_ or "wl_seat" not in globals_:
        sys.exit("the compositor has no virtual pointers")
    seat = c.bind(globals_, "wl_seat", 1)
    manager = c.bind(globals_, "zwlr_virtual_pointer_manager_v1", 1)
    pointer = c.new_id()
    c.send(manager, 0, struct.pack("<II", seat, pointer))  # create_virtual_pointer
    c.roundtrip()
    print("ready", flush=True)
    for _ in c.events():  # until the compositor goes
        pass


if __name__ == "__main__":
    main()
