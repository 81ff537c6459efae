"""Networks as players have them, for the end-to-end tests: the player's machine and the
platform in two private network namespaces, and between them only what a test puts there: a
relay that passes, delays, stalls, resets or refuses connections, or a proxy (HTTP or SOCKS 5)
that is the only way to the platform.

The player's namespace has its loopback and a link with a default route (what GIO's network
monitor watches: taking the route away and back is the network going and coming); nothing in it
listens on the platform's ports unless a relay does. The relay and the proxies are threads of
the test process: each listening socket is made by a thread that has entered the player's
namespace, each outgoing one by a thread in the platform's namespace, so the bytes really cross
from one namespace to the other and the platform sees every request that got through.

Needs root (namespaces); standard library only.
"""

import ctypes
import os
import select
import socket
import struct
import subprocess
import threading
import time

import harness

CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)


def _enter(ns_path):
    """Moves the calling thread into the network namespace at ns_path."""
    fd = os.open(ns_path, os.O_RDONLY)
    try:
        if _libc.setns(fd, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns " + ns_path)
    finally:
        os.close(fd)


def _in_namespace(ns_path, fn):
    """fn() run on a thread of its own inside the namespace; its result or its exception."""
    box = {}

    def run():
        try:
            _enter(ns_path)
            box["value"] = fn()
        except BaseException as e:  # handed to the caller
            box["error"] = e
    t = threading.Thread(target=run)
    t.start()
    t.join()
    if "error" in box:
        raise box["error"]
    return box["value"]


class Lab:
    """The two namespaces: .player (for the client) and .platform (for the demo platform), each a
    harness.Network whose prefix runs programs inside it."""

    def __enter__(self):
        if os.geteuid() != 0:
            raise RuntimeError("the network lab needs root")
        self.player = harness.Network().__enter__()
        self.platform = harness.Network().__enter__()
        try:
            if not self.player.holder or not self.platform.holder:
                raise RuntimeError("no private network namespaces")
            self.player_ns = "/proc/%d/ns/net" % self.player.holder.pid
            self.platform_ns = "/proc/%d/ns/net" % self.platform.holder.pid
            # The player's link: a veth pair of its own, whose far end answers nothing.
            self.ip("link", "add", "uplink", "type", "veth", "peer", "name", "uplink-far")
            self.ip("addr", "add", "10.77.0.1/24", "dev", "uplink")
            self.ip("link", "set", "uplink-far", "up")
            self.ip("link", "set", "uplink", "up")
            self.link_up()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def ip(self, *args, check=True):
        return subprocess.run(self.player.prefix + ["ip"] + list(args), check=check,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def link_down(self):
        """The player's network goes away: no default route any more."""
        self.ip("route", "del", "default", check=False)

    def link_up(self):
        self.ip("route", "replace", "default", "via", "10.77.0.2", "dev", "uplink")

    def listen(self, port, host="127.0.0.1"):
        """A listening socket in the player's namespace."""
        def make():
            s = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            s.bind((host, port))
            s.listen(64)
            return s
        return _in_namespace(self.player_ns, make)

    def __exit__(self, *exc):
        self.platform.__exit__(*exc)
        self.player.__exit__(*exc)
        return False


def _pump(a, b, delay=0.0):
    """Copies a to b until either side ends; each piece waits delay seconds first."""
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            if delay:
                time.sleep(delay)
            b.sendall(data)
    except OSError:
        pass
    for s in (a, b):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


class _Server:
    """Accepting threads over listeners in the player's namespace; each connection is handled on
    a thread inside the platform's namespace."""

    def __init__(self, lab, listeners):
        self.lab = lab
        self.listeners = listeners
        self.stopping = False
        self.conns = []
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        _enter(self.lab.platform_ns)
        while not self.stopping:
            ready, _, _ = select.select(self.listeners, [], [], 0.2)
            for listener in ready:
                try:
                    conn, _ = listener.accept()
                except OSError:
                    continue
                with self.lock:
                    self.conns.append(conn)
                port = listener.getsockname()[1]
                threading.Thread(target=self._serve, args=(conn, port), daemon=True).start()

    def connect(self, host, port, timeout=5):
        """A connection from the platform's namespace (the calling thread must be in it)."""
        up = socket.create_connection((host, port), timeout)
        up.settimeout(None)
        with self.lock:
            self.conns.append(up)
        return up

    def close(self):
        self.stopping = True
        self.thread.join(2)
        for s in self.listeners:
            s.close()
        with self.lock:
            for c in self.conns:
                try:
                    c.close()
                except OSError:
                    pass


class Relay(_Server):
    """Listens on the platform's ports in the player's namespace and forwards to the same ports
    in the platform's. mode: "pass", "delay" (each piece of data waits delay seconds each way),
    "stall" (connections are taken and never answered), "reset" (taken and reset at once).
    Refusing is no relay at all. The mode may change while the relay runs; it applies to new
    connections."""

    def __init__(self, lab, mode="pass", delay=1.0, ports=None):
        self.mode, self.delay = mode, delay
        self.ports = list(ports or harness.PORTS.values())
        self.seen = []  # (port, mode) of every connection taken
        listeners = [lab.listen(p) for p in self.ports]
        try:
            listeners.append(lab.listen(harness.PORTS["login"], "::1"))  # "localhost" too
        except OSError:
            pass
        super().__init__(lab, listeners)

    def cut(self):
        """Ends every connection that passes now, as a link that goes down."""
        with self.lock:
            conns, self.conns = self.conns, []
        for c in conns:
            try:
                c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                c.close()
            except OSError:
                pass

    def _serve(self, conn, port):
        mode = self.mode
        self.seen.append((port, mode))
        if mode == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            return
        if mode == "stall":
            try:
                while conn.recv(65536):
                    pass
            except OSError:
                pass
            return
        try:
            up = self.connect("127.0.0.1", port)
        except OSError:
            conn.close()
            return
        delay = self.delay if mode == "delay" else 0.0
        threading.Thread(target=_pump, args=(up, conn, delay), daemon=True).start()
        _pump(conn, up, delay)


def _read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return None, b""
        data += piece
        if len(data) > 1 << 20:
            return None, b""
    head, _, rest = data.partition(b"\r\n\r\n")
    return head, rest


class HttpProxy(_Server):
    """A plain HTTP proxy on 127.0.0.1:port of the player's namespace, reaching the platform's
    namespace: one request per connection (it asks the server to close), absolute-form targets.
    .requests lists the (method, target) of every request it passed on."""

    def __init__(self, lab, port=3128):
        self.requests = []
        super().__init__(lab, [lab.listen(port)])

    def _serve(self, conn, port):
        try:
            head, rest = _read_head(conn)
            if head is None:
                return
            lines = head.decode("latin-1").split("\r\n")
            method, target, version = lines[0].split(" ", 2)
            hostport = target.split("://", 1)[1].split("/", 1)[0]
            host, _, upport = hostport.rpartition(":")
            host = host.strip("[]") or hostport
            self.requests.append((method, target))
            kept = [l for l in lines[1:] if l.split(":", 1)[0].strip().lower()
                    not in ("connection", "proxy-connection", "keep-alive")]
            length = 0
            for l in kept:
                name, _, value = l.partition(":")
                if name.strip().lower() == "content-length":
                    length = int(value.strip() or "0")
            while len(rest) < length:
                piece = conn.recv(65536)
                if not piece:
                    break
                rest += piece
            up = self.connect(host, int(upport or 80))
            up.sendall(("\r\n".join([lines[0]] + kept + ["Connection: close", "", ""]))
                       .encode("latin-1") + rest)
            _pump(up, conn)
        except (OSError, ValueError, IndexError):
            pass
        finally:
            conn.close()


class SocksProxy(_Server):
    """A SOCKS 5 proxy (no authentication, CONNECT) on 127.0.0.1:port of the player's namespace;
    names are resolved in the platform's namespace. .targets lists every (host, port) asked for."""

    def __init__(self, lab, port=1080):
        self.targets = []
        super().__init__(lab, [lab.listen(port)])

    @staticmethod
    def _exactly(conn, n):
        data = b""
        while len(data) < n:
            piece = conn.recv(n - len(data))
            if not piece:
                raise OSError("closed")
            data += piece
        return data

    def _serve(self, conn, port):
        try:
            version, count = self._exactly(conn, 2)
            self._exactly(conn, count)
            if version != 5:
                return
            conn.sendall(b"\x05\x00")
            _, command, _, kind = self._exactly(conn, 4)
            if kind == 1:
                host = socket.inet_ntoa(self._exactly(conn, 4))
            elif kind == 3:
                host = self._exactly(conn, self._exactly(conn, 1)[0]).decode("idna")
            elif kind == 4:
                host = socket.inet_ntop(socket.AF_INET6, self._exactly(conn, 16))
            else:
                return
            upport = struct.unpack(">H", self._exactly(conn, 2))[0]
            self.targets.append((host, upport))
            if command != 1:
                conn.sendall(b"\x05\x07\x00\x01" + bytes(6))
                return
            try:
                up = self.connect(host, upport)
            except OSError:
                conn.sendall(b"\x05\x05\x00\x01" + bytes(6))
                return
            conn.sendall(b"\x05\x00\x00\x01" + bytes(6))
            threading.Thread(target=_pump, args=(up, conn), daemon=True).start()
            _pump(conn, up)
        except OSError:
            pass
        finally:
            conn.close()
