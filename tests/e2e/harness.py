"""End-to-end harness: a virtual desktop (Xvfb + openbox), the demo platform and the real
client, driven like a player with xdotool and checked through window geometry, screenshots,
the settings file and the demo platform's request log.

Standard library only; the desktop tools come from Debian (scripts/packages/desktop.txt).
"""

import atexit
import configparser
import contextlib
import glob
import json
import os
import pwd
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import urllib.parse
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEMO = os.path.join(ROOT, "tools", "demo-platform", "demo_platform.py")
PORTS = {"platform": 18601, "login": 18602, "game": 18603, "download": 18604,
         "stats": 18605, "union": 18606, "wechat": 18607}


def client_path():
    """The client program: $BRISEL_CLIENT, else the newest build in build/."""
    explicit = os.environ.get("BRISEL_CLIENT")
    if explicit:
        return explicit
    found = []
    for preset in ("ci", "release", "debug"):
        path = os.path.join(ROOT, "build", preset, "src", "app", "brisel")
        if os.path.exists(path):
            found.append((os.path.getmtime(path), path))
    if not found:
        raise RuntimeError("no client built: run cmake --build --preset ci first")
    return max(found)[1]


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def stop_groups(procs):
    """Ends each process with its process group: TERM, then KILL after 5 s to whatever of the
    group is left. The group may outlive the process that led it (a compositor's helper that
    forked its Xwayland stays when the compositor has gone)."""
    for proc in procs:
        if proc.poll() is None or group_alive(proc.pid):
            try:
                os.killpg(proc.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            deadline = time.monotonic() + 5
            while group_alive(proc.pid) and time.monotonic() < deadline:
                proc.poll()  # reaps the leader, whose zombie keeps the group
                time.sleep(0.05)
            if group_alive(proc.pid):
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            proc.wait()


# Pauses that stand for a player's pace, on purpose: a hand moves the pointer, then presses; a
# drag moves a step at a time and holds still a moment before the button is let go.
HAND_PAUSE = 0.05
DRAG_STEP = 0.03
DRAG_HOLD = 0.1
# A hand going from one place of the screen to another between two presses, and from the keyboard
# to the pointer (the web engine keeps keys and clicks in queues of their own: a press at once
# after typing could overtake the last keys).
HAND_MOVE = 0.3
KEYS_TO_POINTER = 0.5
# What a check that something does not happen gives the client to do it, where no later event
# of the client's tells that it would have done it by then.
SETTLE = 2.0
# The page's handling of an answer that the request log already shows (the login form's, for
# one): it comes within milliseconds, and no event of its own tells the test.
PAGE_ANSWER = 0.3


def wait_for(predicate, timeout=10.0, step=0.05, what="condition"):
    """The first true value of predicate, asked every step seconds; TimeoutError naming what did
    not happen after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("timed out after %g s waiting for %s" % (timeout, what))
        time.sleep(step)


def wait_steady(probe, what, timeout=10.0, gap=0.3):
    """probe's value once two looks gap seconds apart find it the same."""
    last = [object()]

    def same():
        now = probe()
        if now == last[0]:
            return (now,)
        last[0] = now
        return None
    return wait_for(same, timeout, gap, what)[0]


def port_open(port, host="127.0.0.1"):
    with socket.socket() as s:
        s.settimeout(0.2)
        return s.connect_ex((host, port)) == 0


TINT2_TOP_PANEL = """panel_items = T
panel_size = 100%% %d
panel_margin = 0 0
panel_padding = 2 0 2
panel_position = top center horizontal
panel_layer = top
panel_monitor = all
strut_policy = follow_size
taskbar_mode = single_desktop
autohide = 0
"""


class Desktop:
    """Xvfb with an EWMH window manager on a free display: openbox by default, or xfwm4 with
    its compositor on (wm="xfwm4"); with panel=N a tint2 panel N pixels high along the top
    whose strut the work area leaves out."""

    def __init__(self, width=1920, height=1080, wm=True, panel=0, workdir=None):
        self.width, self.height, self.wm = width, height, wm
        self.panel = panel
        self.workdir = workdir
        self.procs = []
        self.display = None

    def __enter__(self):
        # Xvfb chooses a free display itself and tells its number through a pipe.
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "%dx%dx24" % (self.width, self.height), "-nolisten", "tcp", "-noreset"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        self.procs.append(xvfb)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.strip().decode()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)
        if self.wm == "xfwm4":
            self.start_xfwm4()
        elif self.wm == "i3":
            self.start_i3()
        elif self.wm:
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.procs.append(wm)
        if self.wm:
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.xprop_root(
                "_NET_SUPPORTING_WM_CHECK"), 15, what="window manager")
        if self.panel:
            self.start_panel()
        return self

    def private_home(self):
        if self.workdir is None:
            self.workdir = scratch("brisel-desktop-")
        home = os.path.join(self.workdir, "desktop-home")
        os.makedirs(os.path.join(home, ".config"), exist_ok=True)
        return {"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
                "XDG_CACHE_HOME": os.path.join(home, ".cache"), "NO_AT_BRIDGE": "1"}

    def start_xfwm4(self):
        # xfwm4 keeps its settings in xfconf, which it reaches over a session bus: a private
        # one, with a private home, so nothing of the machine's own desktop is touched.
        env = dict(self.env, **self.private_home())
        wm = subprocess.Popen(["dbus-run-session", "--", "xfwm4", "--compositor=on",
                               "--vblank=off"], env=env, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, start_new_session=True)
        self.procs.append(wm)
        wait_for(lambda: self.selection_owner("_NET_WM_CM_S0"), 15, what="xfwm4's compositor")

    def start_i3(self):
        # i3 as it comes, with its bar, but without the first-run wizard that would ask
        # for a configuration of its own (a window of its own on the screen).
        home = self.private_home()
        config = os.path.join(home["HOME"], "i3-config")
        with open("/etc/i3/config") as f:
            stock = f.read()
        with open(config, "w") as f:
            f.write("\n".join(line for line in stock.splitlines()
                              if "i3-config-wizard" not in line) + "\n")
        wm = subprocess.Popen(["i3", "-c", config], env=dict(self.env, **home),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)

    def start_panel(self):
        home = self.private_home()
        config = os.path.join(home["HOME"], "tint2rc")
        with open(config, "w") as f:
            f.write(TINT2_TOP_PANEL % self.panel)
        panel = subprocess.Popen(["tint2", "-c", config], env=dict(self.env, **home),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(panel)
        wait_for(lambda: self.work_area()[1] == self.panel, 30, 0.1, "the panel's strut")

    def selection_owner(self, name):
        """The window that owns an X selection, 0 when none does (through Xlib, as no Debian
        command-line tool tells it)."""
        import ctypes
        xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XGetSelectionOwner.restype = ctypes.c_ulong
        display = xlib.XOpenDisplay(self.display.encode())
        if not display:
            return 0
        try:
            atom = xlib.XInternAtom(ctypes.c_void_p(display), name.encode(), 0)
            return xlib.XGetSelectionOwner(ctypes.c_void_p(display), ctypes.c_ulong(atom))
        finally:
            xlib.XCloseDisplay(ctypes.c_void_p(display))

    def __exit__(self, *exc):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
        for proc in self.procs:
            # What a session wrapper started (xfwm4, its bus and xfconfd) goes with it.
            if proc.args[0] == "dbus-run-session":
                try:
                    os.killpg(proc.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        return False

    def run(self, *args, check=True):
        out = subprocess.run(list(args), env=self.env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, timeout=30)
        if check and out.returncode != 0:
            raise RuntimeError("%s failed: %s" % (args[0], out.stderr.strip()))
        return out.stdout

    def xprop_root(self, prop):
        return self.run("xprop", "-root", prop, check=False)

    def work_area(self):
        text = self.xprop_root("_NET_WORKAREA")
        if "=" not in text:
            return (0, 0, self.width, self.height)
        nums = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()[:4]]
        return tuple(nums)

    # Windows ---------------------------------------------------------------------------
    def windows(self, name=None, pid=None, visible_only=True):
        args = ["xdotool", "search", "--all"]
        if visible_only:
            args.append("--onlyvisible")
        if pid is not None:
            args += ["--pid", str(pid)]
        if name is not None:
            args += ["--name", name]
        else:
            args += ["--name", ""]
        out = self.run(*args, check=False)
        return [int(w) for w in out.split()]

    def geometry(self, window):
        """(x, y, width, height) of a window's client area in root coordinates; all zero for
        a window that is gone."""
        out = self.run("xwininfo", "-id", str(window), check=False)
        if "Absolute upper-left X" not in out:
            return (0, 0, 0, 0)
        values = {}
        for line in out.splitlines():
            line = line.strip()
            for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height",
                        "Map State"):
                if line.startswith(key + ":"):
                    values[key] = line.split(":", 1)[1].strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def is_viewable(self, window):
        out = self.run("xwininfo", "-id", str(window), check=False)
        return "IsViewable" in out

    def stacking(self):
        """Managed windows from the bottom of the stack to the top."""
        text = self.xprop_root("_NET_CLIENT_LIST_STACKING")
        if "#" not in text:
            return []
        return [int(v, 16) for v in text.split("#", 1)[1].replace(",", " ").split()]

    def title(self, window):
        return self.run("xdotool", "getwindowname", str(window), check=False).strip()

    def prop(self, window, name):
        return self.run("xprop", "-id", str(window), name, check=False)

    # Input -----------------------------------------------------------------------------
    def click(self, x, y, button=1):
        self.run("xdotool", "mousemove", str(x), str(y))
        time.sleep(HAND_PAUSE)
        self.run("xdotool", "click", str(button))

    def double_click(self, x, y):
        self.run("xdotool", "mousemove", str(x), str(y))
        time.sleep(HAND_PAUSE)
        self.run("xdotool", "click", "--repeat", "2", "--delay", "80", "1")

    def drag(self, x0, y0, x1, y1, steps=10, delay=DRAG_STEP):
        self.run("xdotool", "mousemove", str(x0), str(y0))
        self.run("xdotool", "mousedown", "1")
        for i in range(1, steps + 1):
            time.sleep(delay)
            self.run("xdotool", "mousemove", str(x0 + (x1 - x0) * i // steps),
                     str(y0 + (y1 - y0) * i // steps))
        time.sleep(DRAG_HOLD)
        self.run("xdotool", "mouseup", "1")

    def key(self, *keys):
        self.run("xdotool", "key", *keys)

    def answer(self, window, key="Return"):
        """Answers a message box with a key, again until the box is gone: the first key may
        come before the box has the focus."""
        for _ in range(10):
            self.run("xdotool", "windowactivate", "--sync", str(window), check=False)
            self.key(key)
            try:
                wait_for(lambda: not self.is_viewable(window), 0.5, 0.05, "the box gone")
                return
            except TimeoutError:
                pass

    def press_when_focused(self, window, key):
        """Presses a key once the window has the keyboard focus (a key that leaves a box open,
        such as a move between its buttons)."""
        def focused():
            self.run("xdotool", "windowactivate", "--sync", str(window), check=False)
            return self.focused() == window
        wait_for(focused, 10, 0.1, "the keyboard focus in window %d" % window)
        self.key(key)

    def focused(self):
        """The window that has the keyboard focus, 0 when none has."""
        out = self.run("xdotool", "getwindowfocus", check=False).strip()
        return int(out) if out.isdigit() else 0

    def active(self):
        """The window manager's active window (_NET_ACTIVE_WINDOW), 0 when none is."""
        text = self.xprop_root("_NET_ACTIVE_WINDOW")
        return int(text.split("#", 1)[1].split(",")[0], 16) if "#" in text else 0

    def question(self, pid, before, title="提示", timeout=10):
        """A message box of the process pid, titled title, that was not among before, once it
        stands on the screen."""
        return wait_for(lambda: [w for w in self.windows(pid=pid)
                                 if w not in before and self.title(w) == title], timeout, 0.1,
                        "the question %r" % title)[0]

    def rgb(self, box):
        """The raw RGB bytes of a box (x, y, width, height) of the screen."""
        x, y, w, h = box
        return subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                               "+repage", "-depth", "8", "rgb:-"], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=30).stdout

    def colours(self, box):
        """How many colours a box of the screen shows."""
        x, y, w, h = box
        out = self.run("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                       "+repage", "-format", "%k", "info:-", check=False).strip()
        return int(out) if out.isdigit() else 0

    def yellow(self, box):
        """How many pixels of a box of the screen are the skin's yellow text."""
        data = self.rgb(box)
        return sum(1 for i in range(0, len(data) - 2, 3)
                   if data[i] > 200 and data[i + 1] > 200 and data[i + 2] < 90)

    def wait_drawn(self, box, what, colours=24, timeout=15):
        """Waits until a box of the screen shows a picture rather than a plain fill: more than
        colours colours (a page that has painted, where a view before its page shows one)."""
        return wait_for(lambda: self.colours(box) > colours, timeout, 0.2, what + " painted")

    def type(self, text):
        self.run("xdotool", "type", "--delay", "20", text)

    def screenshot(self, path, window=None):
        target = str(window) if window is not None else "root"
        self.run("import", "-window", target, path)
        return path


NOBODY = 65534


class SwayDesktop(Desktop):
    """sway on its headless backend with its Xwayland, in its stock configuration, as the user
    nobody (sway refuses to run as root). The client and the X tools see Xwayland's display;
    the compositor's own tools (swaymsg for its pointer, grim for pictures) reach it through
    its Wayland socket. Xwayland takes no XTEST input to the compositor: keys typed with
    xdotool reach the X window that has the focus, the pointer is the compositor's."""

    def __init__(self, width=1920, height=1080, scale=1, workdir=None):
        super().__init__(width, height, wm="sway", workdir=workdir)
        self.scale = scale

    def as_user(self, args):
        if os.geteuid() != 0:
            return list(args)
        return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY,
                "--clear-groups"] + list(args)

    def __enter__(self):
        if self.workdir is None:
            self.workdir = scratch("brisel-desktop-")
        base = os.path.join(self.workdir, "sway")
        runtime = os.path.join(base, "runtime")
        os.makedirs(runtime, exist_ok=True)
        os.chmod(runtime, 0o700)
        display_file = os.path.join(base, "display")
        config = os.path.join(base, "config")
        with open("/etc/sway/config") as f:
            stock = f.read()
        with open(config, "w") as f:
            f.write(stock + "\noutput HEADLESS-1 mode %dx%d scale %s\nxwayland force\n"
                    "exec sh -c 'echo $DISPLAY > %s'\n"
                    % (self.width, self.height, self.scale, display_file))
        for top, dirs, files in os.walk(base):
            for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                if os.geteuid() == 0:
                    os.lchown(name, NOBODY, NOBODY)
        self.wayland_env = dict(os.environ, HOME=base, XDG_RUNTIME_DIR=runtime,
                                WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                                WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS="1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"):
            self.wayland_env.pop(name, None)
        self.log = open(os.path.join(base, "sway.log"), "w")
        sway = subprocess.Popen(self.as_user(["sway", "-c", config]), env=self.wayland_env,
                                stdout=self.log, stderr=subprocess.STDOUT,
                                start_new_session=True)
        self.procs.append(sway)

        def ready():
            if sway.poll() is not None:
                raise RuntimeError("sway ended (exit %s)" % sway.returncode)
            sockets = [n for n in os.listdir(runtime) if n.startswith("wayland-")
                       and not n.endswith(".lock")]
            ipc = [n for n in os.listdir(runtime) if n.startswith("sway-ipc")]
            if sockets and ipc and os.path.exists(display_file):
                with open(display_file) as f:
                    display = f.read().strip()
                if display:
                    return sockets[0], os.path.join(runtime, ipc[0]), display
            return None
        try:
            socket_name, ipc, self.display = wait_for(ready, 30, 0.1, "sway and its Xwayland")
            self.wayland_env.update(WAYLAND_DISPLAY=socket_name, SWAYSOCK=ipc)
            self.env = dict(os.environ, DISPLAY=self.display)
            self.env.pop("WAYLAND_DISPLAY", None)
            # Xwayland lets in its own user only: the harness (root) is let in too.
            x_env = dict(self.env, HOME=base)
            wait_for(lambda: subprocess.run(
                self.as_user(["xhost", "+si:localuser:" + pwd.getpwuid(os.geteuid())[0]]),
                env=x_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                timeout=10).returncode == 0, 15, 0.2, "Xwayland")
            # The headless backend has no input devices: a virtual pointer gives the seat one.
            pointer = subprocess.Popen(
                self.as_user([sys.executable, os.path.join(ROOT, "tests", "e2e",
                                                           "wayland_pointer.py")]),
                env=self.wayland_env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                text=True, start_new_session=True)
            self.procs.append(pointer)
            if pointer.stdout.readline().strip() != "ready":
                raise RuntimeError("no virtual pointer")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def sway(self, *command):
        out = subprocess.run(self.as_user(["swaymsg"] + list(command)), env=self.wayland_env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             timeout=30)
        return out.stdout

    def tree(self):
        return json.loads(self.sway("-t", "get_tree", "-r"))

    def views(self):
        """The X windows sway shows, as (X window id, floating, rectangle in layout pixels,
        focused), from the bottom of each layer to its top (tiled first, then floating)."""
        found = []

        def walk(node, floating):
            if node.get("window"):
                r = node["rect"]
                found.append((node["window"], floating, (r["x"], r["y"], r["width"],
                                                         r["height"]), node.get("focused")))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)
        walk(self.tree(), False)
        return found

    # The compositor's pointer, in layout pixels.
    def click(self, x, y, button=1):
        self.sway("seat", "-", "cursor", "set", str(x), str(y))
        time.sleep(HAND_PAUSE)
        self.sway("seat", "-", "cursor", "press", "button%d" % button)
        time.sleep(HAND_PAUSE)
        self.sway("seat", "-", "cursor", "release", "button%d" % button)

    def drag(self, x0, y0, x1, y1, steps=10, delay=DRAG_STEP):
        self.sway("seat", "-", "cursor", "set", str(x0), str(y0))
        self.sway("seat", "-", "cursor", "press", "button1")
        for i in range(1, steps + 1):
            time.sleep(delay)
            self.sway("seat", "-", "cursor", "set", str(x0 + (x1 - x0) * i // steps),
                      str(y0 + (y1 - y0) * i // steps))
        time.sleep(DRAG_HOLD)
        self.sway("seat", "-", "cursor", "release", "button1")

    def screenshot(self, path, window=None):
        """What the compositor shows (grim), of the whole output."""
        out = subprocess.run(self.as_user(["grim", "-"]), env=self.wayland_env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        if out.returncode != 0:
            raise RuntimeError("grim failed: " + out.stderr.decode())
        with open(path, "wb") as f:
            f.write(out.stdout)
        return path

    def __exit__(self, *exc):
        stop_groups(self.procs)
        self.log.close()
        return False


class MutterDesktop(Desktop):
    """mutter as a headless Wayland compositor with one virtual monitor and its Xwayland, on a
    private session bus. The client and the X tools see Xwayland's display; Xwayland takes no
    XTEST input to the compositor, so its own moves and menus cannot be driven from here."""

    def __init__(self, width=1920, height=1080, workdir=None, shell=False):
        super().__init__(width, height, wm="gnome-shell" if shell else "mutter", workdir=workdir)
        self.shell = shell

    def __enter__(self):
        home = self.private_home()
        base = os.path.join(self.workdir, self.wm)
        runtime = os.path.join(base, "runtime")
        os.makedirs(runtime, exist_ok=True)
        os.chmod(runtime, 0o700)
        found = os.path.join(base, "display")
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, **home)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        log_path = os.path.join(base, self.wm + ".log")
        self.log = open(log_path, "w")
        command = ["mutter", "--headless", "--wayland", "--virtual-monitor",
                   "%dx%d" % (self.width, self.height)]
        if self.shell:
            # GNOME Shell asks the system bus for the login manager and ends without one: it
            # gets a private bus of its own in that place (no login manager on it). It runs no
            # command of ours; its log and the cookie it writes tell its Xwayland.
            command = ["dbus-run-session", "--", "sh", "-c",
                       'DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" exec "$@"', "sh",
                       "dbus-run-session", "--", "gnome-shell"] + command[1:]
        else:
            # The command mutter runs once Xwayland is up tells its display and its cookie.
            command = ["dbus-run-session", "--"] + command + [
                "--", "sh", "-c",
                'echo "$DISPLAY $XAUTHORITY" > %s.part && mv %s.part %s && exec sleep infinity'
                % (found, found, found)]
        mutter = subprocess.Popen(command, env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                  start_new_session=True)
        self.procs.append(mutter)
        try:
            def told():
                with open(log_path, errors="replace") as f:
                    said = re.search(r"Using public X11 display (:\d+)", f.read())
                # The cookie of its Xwayland (written in this run's own runtime folder).
                cookies = glob.glob(os.path.join(runtime, ".mutter-Xwaylandauth.*"))
                return [said.group(1), max(cookies, key=os.path.getmtime)] \
                    if said and cookies else None

            def ready():
                if mutter.poll() is not None:
                    raise RuntimeError("%s ended (exit %s)" % (self.wm, mutter.returncode))
                if self.shell:
                    return told()
                if os.path.exists(found):
                    with open(found) as f:
                        return f.read().split()
                return None
            self.display, cookie = wait_for(ready, 30, 0.1, "%s and its Xwayland" % self.wm)
            self.env = dict(os.environ, DISPLAY=self.display, XAUTHORITY=cookie)
            self.env.pop("WAYLAND_DISPLAY", None)
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.xprop_root(
                "_NET_SUPPORTING_WM_CHECK"), 15, what="%s's window manager" % self.wm)
            if self.shell:
                self.leave_overview(mutter.pid)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def leave_overview(self, group):
        """GNOME Shell starts in its overview, where no window has the keyboard; a player
        leaves it by starting a program from it. The shell's session bus is read from its own
        environment (it is the inner of two private buses)."""
        def bus():
            for pid in os.listdir("/proc"):
                try:
                    if not pid.isdigit() or os.getpgid(int(pid)) != group:
                        continue
                    with open("/proc/%s/comm" % pid) as f:
                        if f.read().strip() != "gnome-shell":
                            continue
                    with open("/proc/%s/environ" % pid, "rb") as f:
                        for entry in f.read().split(b"\0"):
                            if entry.startswith(b"DBUS_SESSION_BUS_ADDRESS="):
                                return entry.split(b"=", 1)[1].decode()
                except (OSError, ProcessLookupError):
                    continue
            return None
        address = wait_for(bus, 10, 0.1, "GNOME Shell's session bus")
        call = ["gdbus", "call", "--address", address, "--dest", "org.gnome.Shell",
                "--object-path", "/org/gnome/Shell", "--method"]

        def left():
            self.run(*call, "org.freedesktop.DBus.Properties.Set", "org.gnome.Shell",
                     "OverviewActive", "<false>", check=False)
            return "false" in self.run(*call, "org.freedesktop.DBus.Properties.Get",
                                       "org.gnome.Shell", "OverviewActive", check=False)
        wait_for(left, 15, 0.5, "GNOME Shell's overview closed")

    def __exit__(self, *exc):
        stop_groups(self.procs)
        self.log.close()
        return False


class KWinDesktop(Desktop):
    """kwin_wayland on its virtual backend with its Xwayland, on a private session bus. Its
    binary carries a file capability that a process here may not take, so it runs as a private
    copy without it. The client and the X tools see Xwayland's display. Xwayland takes no XTEST
    input to the compositor: clicks and keys go through Xwayland (xdotool), and drags through
    KWin's own pointer, moved with its fake input protocol (tests/e2e/kwin_pointer.py, run as a
    private copy of Python that a desktop file of the private home names), so that KWin's own
    move of a window follows it (pointer is None where KWin offers no fake input). Clicks stay
    with Xwayland: after KWin minimised and restored a window, its pointer's moves no longer
    reached the window there, and presses came at the pointer's old place."""

    def __init__(self, width=1920, height=1080, workdir=None):
        super().__init__(width, height, wm="kwin", workdir=workdir)

    def __enter__(self):
        home = self.private_home()
        base = os.path.join(self.workdir, "kwin")
        runtime = os.path.join(base, "runtime")
        os.makedirs(runtime, exist_ok=True)
        os.chmod(runtime, 0o700)
        found = os.path.join(base, "display")
        if os.path.exists(found):
            os.remove(found)
        binary = os.path.join(base, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), binary)
        os.chmod(binary, 0o755)
        # What KWin runs once Xwayland is up tells its display and its cookie, and ends (KWin
        # runs it outside its own process group, and stays when it ends).
        tell = os.path.join(base, "tell.sh")
        with open(tell, "w") as f:
            f.write('#!/bin/sh\necho "$DISPLAY $XAUTHORITY" > %s.part && mv %s.part %s\n'
                    % (found, found, found))
        os.chmod(tell, 0o755)
        # KWin offers its fake input only to a program that a desktop file names with it.
        self.input_program = os.path.join(base, "brisel-input")
        shutil.copyfile(os.path.realpath(sys.executable), self.input_program)
        os.chmod(self.input_program, 0o755)
        applications = os.path.join(home["HOME"], ".local", "share", "applications")
        os.makedirs(applications, exist_ok=True)
        with open(os.path.join(applications, "brisel-input.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Brisel test input\nNoDisplay=true\n"
                    "Exec=%s\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"
                    % self.input_program)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, **home)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"):
            env.pop(name, None)
        self.wayland_env = dict(env, WAYLAND_DISPLAY="wayland-brisel")
        self.pointer = None
        self.x_sockets = []
        self.x_lock = None
        number = self.reserve_display()
        self.log = open(os.path.join(base, "kwin.log"), "w")
        kwin = subprocess.Popen(
            ["dbus-run-session", "--", binary, "--virtual", "--xwayland", "--no-lockscreen",
             "--width", str(self.width), "--height", str(self.height),
             "--socket", "wayland-brisel", "--xwayland-display", ":%d" % number] +
            [a for s in self.x_sockets for a in ("--xwayland-fd", str(s.fileno()))] + [tell],
            env=env, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True,
            pass_fds=[s.fileno() for s in self.x_sockets])
        for s in self.x_sockets:
            s.close()  # KWin has them
        self.procs.append(kwin)
        try:
            def ready():
                if kwin.poll() is not None:
                    raise RuntimeError("kwin_wayland ended (exit %s)" % kwin.returncode)
                if os.path.exists(found):
                    with open(found) as f:
                        return (f.read().split() + [""])[:2]
                return None
            self.display, cookie = wait_for(ready, 30, 0.1, "kwin_wayland and its Xwayland")
            self.env = dict(os.environ, DISPLAY=self.display)
            if cookie:
                self.env["XAUTHORITY"] = cookie
            self.env.pop("WAYLAND_DISPLAY", None)
            wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.xprop_root(
                "_NET_SUPPORTING_WM_CHECK"), 15, what="KWin's window manager")
            pointer = subprocess.Popen(
                [self.input_program, os.path.join(ROOT, "tests", "e2e", "kwin_pointer.py")],
                env=self.wayland_env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT, text=True, start_new_session=True)
            self.procs.append(pointer)
            if pointer.stdout.readline().strip() == "ready":
                self.pointer = pointer
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def reserve_display(self):
        """An X display number, its lock file and its listening sockets (the file and the
        abstract one) for KWin's Xwayland. Left to itself, KWin chooses its number the way the X
        servers do but not in step with them: started beside another test's Xvfb, that test's
        client could not open its display. Numbers from 150 up stay clear
        of the servers that choose for themselves (Xvfb -displayfd starts at 0)."""
        for number in range(150, 400):
            lock = "/tmp/.X%d-lock" % number
            try:
                fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                try:
                    with open(lock) as f:
                        os.kill(int(f.read().strip()), 0)
                    continue  # held by a live server
                except (ValueError, ProcessLookupError):
                    os.remove(lock)  # left by a server that is gone
                    try:
                        fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
                    except FileExistsError:
                        continue
                except (OSError, PermissionError):
                    continue
            os.write(fd, b"%10d\n" % os.getpid())
            os.close(fd)
            self.x_lock = lock
            path = "/tmp/.X11-unix/X%d" % number
            try:
                if os.path.exists(path):
                    os.remove(path)
                for address in (path, "\0" + path):
                    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    s.bind(address)
                    s.listen(64)
                    s.set_inheritable(True)
                    self.x_sockets.append(s)
            except OSError:
                for s in self.x_sockets:
                    s.close()
                self.x_sockets = []
                os.remove(lock)
                self.x_lock = None
                continue
            return number
        raise RuntimeError("no free X display for KWin's Xwayland")

    def point(self, *command):
        self.pointer.stdin.write(" ".join(map(str, command)) + "\n")
        self.pointer.stdin.flush()
        if self.pointer.stdout.readline().strip() != "ok":
            raise RuntimeError("KWin's pointer went away")

    def drag(self, x0, y0, x1, y1, steps=10, delay=0.03):
        if self.pointer is None:
            return super().drag(x0, y0, x1, y1, steps, delay)
        self.point("move", x0, y0)
        self.point("press")
        for i in range(1, steps + 1):
            time.sleep(delay)
            self.point("move", x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
        time.sleep(0.1)
        self.point("release")

    def __exit__(self, *exc):
        stop_groups(self.procs)
        self.log.close()
        if self.x_lock:
            number = self.x_lock[len("/tmp/.X"):-len("-lock")]
            for path in (self.x_lock, "/tmp/.X11-unix/X" + number):
                try:
                    os.remove(path)
                except FileNotFoundError:
                    pass
        return False


class Network:
    """A private loopback network for one test, so that the demo platform's fixed ports never
    meet another run's: a network namespace held by a sleeping process, entered with nsenter.
    Without the rights for it (not root), the machine's own network is used."""

    def __init__(self):
        self.holder = None
        self.prefix = []

    def __enter__(self):
        if os.geteuid() == 0 and shutil.which("unshare") and shutil.which("nsenter") \
                and shutil.which("ip"):
            self.holder = subprocess.Popen(["unshare", "--net", "sleep", "infinity"])
            mine = os.readlink("/proc/self/ns/net")
            path = "/proc/%d/ns/net" % self.holder.pid
            wait_for(lambda: os.path.exists(path) and os.readlink(path) != mine, 5,
                     what="network namespace")
            self.prefix = ["nsenter", "--net=" + path, "--"]
            subprocess.run(self.prefix + ["ip", "link", "set", "lo", "up"], check=True)
        return self

    def __exit__(self, *exc):
        if self.holder is not None:
            self.holder.kill()
            self.holder.wait()
        return False


class DemoPlatform:
    """The demo platform on its default ports, with a request log."""

    def __init__(self, workdir, *options, network=None):
        self.log_path = os.path.join(workdir, "requests.jsonl")
        self.ready_path = os.path.join(workdir, "demo-ready.json")
        self.options = list(options)
        self.prefix = network.prefix if network else []
        self.proc = None

    def __enter__(self):
        if not self.prefix:
            for port in PORTS.values():
                if port_open(port):
                    raise RuntimeError("port %d is taken: is another demo platform running?"
                                       % port)
        self.proc = subprocess.Popen(
            self.prefix + [sys.executable, DEMO, "--log", self.log_path,
                           "--ready-file", self.ready_path, "--control-port", "18690"]
            + self.options,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wait_for(lambda: os.path.exists(self.ready_path) or self.proc.poll() is not None,
                 10, what="demo platform")
        if self.proc.poll() is not None:
            raise RuntimeError("demo platform failed: " + self.proc.stderr.read().decode())
        return self

    def control(self, command):
        """Sends a control request (for example "down?endpoint=all") to the running platform."""
        with open(self.ready_path) as f:
            ready = json.load(f)
        port = ready.get("control_port") or ready["ports"]["download"]
        run = subprocess.run(self.prefix + [sys.executable, "-c",
                                            "import urllib.request,sys;"
                                            "print(urllib.request.urlopen(sys.argv[1]).read().decode())",
                                            "http://127.0.0.1:%d/__demo/%s" % (port, command)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=10)
        if run.returncode != 0:
            raise RuntimeError("control request failed: " + run.stderr.strip())
        return run.stdout

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        return False

    def wait_requests(self, path, count, what, timeout=20, port=None, where=None):
        """The log's requests for path (on port, and that where accepts) once there are at
        least count of them."""
        def found():
            r = [e for e in self.requests(path, port) if where is None or where(e)]
            return r if len(r) >= count else None
        return wait_for(found, timeout, 0.1, what)

    def wait_page(self, endpoint, count=1, what=None, timeout=30):
        """Waits until count pages of an endpoint ("platform", "login", "game") have loaded:
        each asks for caret.js at the end of its body."""
        return self.wait_requests("/static/caret.js", count, what or "the %s page" % endpoint,
                                  timeout, PORTS[endpoint])

    def presses(self):
        """The pages' reports of presses on them, oldest first."""
        return [e for e in self.requests("/caret") if "press" in query(e)]

    def press(self, desktop, x, y, what="the press", timeout=12):
        """Clicks at a screen point over a page and waits until the page tells it had the
        press: keys typed after that reach the field that the press gave the caret (the web
        engine keeps clicks and keys in queues of their own). A page whose last script has come
        but not yet run does not tell: the click is made again, slower than a double click."""
        before = len(self.presses())
        deadline = time.monotonic() + timeout
        while True:
            desktop.click(x, y)
            try:
                return wait_for(lambda: self.presses()[before:], 2, 0.05, "a press")[-1]
            except TimeoutError:
                if time.monotonic() > deadline:
                    raise TimeoutError("timed out after %g s waiting for the page's report of "
                                       "%s at (%d, %d)" % (timeout, what, x, y)) from None

    def requests(self, path=None, port=None):
        entries = []
        if os.path.exists(self.log_path):
            with open(self.log_path, encoding="utf-8") as f:
                for line in f:
                    line = line.strip()
                    if line:
                        entries.append(json.loads(line))
        return [e for e in entries if (path is None or e.get("path") == path)
                and (port is None or e.get("port") == port)]


class Client:
    """The real client with its own home, XDG folders and PATH for fake programs. With user (a
    uid, also used as the gid) a root harness runs it as that user, who is given the work
    folder."""

    def __init__(self, desktop, workdir, *args, env=None, network=None, user=None):
        self.desktop, self.workdir, self.args = desktop, workdir, list(args)
        self.user = user
        self.prefix = network.prefix if network else []
        self.home = os.path.join(workdir, "home")
        self.config = os.path.join(self.home, ".config")
        os.makedirs(self.config, exist_ok=True)
        self.extra_env = env or {}
        self.proc = None

    @property
    def ini_path(self):
        return os.path.join(self.config, "Orlo游戏", "vmqt", "Brisel.ini")

    def settings(self):
        parser = configparser.ConfigParser(strict=False, interpolation=None)
        parser.optionxform = str
        if os.path.exists(self.ini_path):
            parser.read(self.ini_path, encoding="utf-8")
        return parser

    def write_settings(self, text):
        os.makedirs(os.path.dirname(self.ini_path), exist_ok=True)
        with open(self.ini_path, "w", encoding="utf-8") as f:
            f.write(text)

    def env(self):
        env = dict(self.desktop.env if self.desktop else os.environ)
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": self.config,
                    "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
                    "TMPDIR": os.path.join(self.workdir, "tmp"), "NO_AT_BRIDGE": "1",
                    "GDK_BACKEND": "x11"})
        os.makedirs(env["TMPDIR"], exist_ok=True)
        env.update(self.extra_env)
        return env

    def start(self):
        self.stderr = open(os.path.join(self.workdir, "client.log"), "w")
        env, command = self.env(), [client_path()] + self.args
        if self.user is not None and os.geteuid() == 0:
            for top, dirs, files in os.walk(self.workdir):
                for name in [top] + [os.path.join(top, n) for n in dirs + files]:
                    os.lchown(name, self.user, self.user)
            command = ["setpriv", "--reuid=%d" % self.user, "--regid=%d" % self.user,
                       "--clear-groups"] + command
        self.proc = subprocess.Popen(self.prefix + command, env=env,
                                     stdout=self.stderr, stderr=subprocess.STDOUT)
        return self

    def wait(self, timeout=15):
        return self.proc.wait(timeout)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False


# The login and background windows' size, and the title every window of the client carries.
LOGIN_SIZE = (1100, 750)
CLIENT_TITLE = "Umbrath"
# Where the login window shows its page: left, top, width, height in the window.
LOGIN_VIEW = (335, 259, 664, 420)


def view_box(origin, scale=1, view=LOGIN_VIEW):
    """The screen box of a window's page view, the window at origin and scale."""
    return (origin[0] + view[0] * scale, origin[1] + view[1] * scale, view[2] * scale,
            view[3] * scale)


def query(entry):
    """The query of a request in the demo platform's log, as lists of values by name."""
    return urllib.parse.parse_qs(entry.get("query") or "", keep_blank_values=True)


def login_geometry(desktop):
    """Where the login and background windows stand: centred on the work area."""
    work = desktop.work_area()
    return ((work[2] - LOGIN_SIZE[0]) // 2, (work[3] - LOGIN_SIZE[1]) // 2) + LOGIN_SIZE


def fit_resolution(work):
    """The X pixels the client gives every 96 of its windows' pixels on a work area (x, y,
    width, height in X pixels): 96 when the login pair fits it, else the most that fits, at
    least 48."""
    if work[2] <= 0 or work[3] <= 0:
        return 96
    return max(48, min(96, work[2] * 96 // LOGIN_SIZE[0], work[3] * 96 // LOGIN_SIZE[1]))


def fitted(length, resolution):
    """A length or a point of the client's windows in X pixels at a resolution."""
    return -(-length * resolution // 96)


def client_windows(desktop, client):
    """The client's top-level windows on the desktop."""
    return [w for w in desktop.windows(pid=client.proc.pid) if desktop.title(w) == CLIENT_TITLE]


def own_windows(desktop, client):
    """The client's windows whose title starts with its name."""
    return [w for w in desktop.windows(pid=client.proc.pid)
            if desktop.title(w).startswith(CLIENT_TITLE)]


def fail_if_ended(test, client, work):
    """Fails the test at once when the client that the class's tests share has ended."""
    if client.proc.poll() is not None:
        test.fail("the client ended (exit %s); see %s" % (client.proc.returncode, work))


def fake_browser(work, body):
    """A system browser on PATH (x-www-browser in work/bin), a shell script whose body gets the
    path of its record file as %(record)s; the environment that puts it first, and that path."""
    bindir = os.path.join(work, "bin")
    os.makedirs(bindir, exist_ok=True)
    record = os.path.join(work, "browser.log")
    script = os.path.join(bindir, "x-www-browser")
    with open(script, "w") as f:
        f.write("#!/bin/sh\n" + body % {"record": record})
    os.chmod(script, os.stat(script).st_mode | stat.S_IEXEC)
    return {"PATH": bindir + ":" + os.environ.get("PATH", "/usr/bin:/bin")}, record


def keep_shot(desktop, name):
    """Keeps a screenshot of the desktop in $BRISEL_E2E_SHOTS, when that is set."""
    shots = os.environ.get("BRISEL_E2E_SHOTS")
    if shots:
        os.makedirs(shots, exist_ok=True)
        desktop.screenshot(os.path.join(shots, name + ".png"))


_scratch_folders = []


def _remove_scratch_folders():
    for folder in _scratch_folders:
        shutil.rmtree(folder, ignore_errors=True)


def scratch(prefix):
    """A new temporary folder, removed when the test program ends (each run of the client
    leaves a home with the web engine's data and cache there) unless $BRISEL_E2E_KEEP is set."""
    folder = tempfile.mkdtemp(prefix=prefix)
    if not os.environ.get("BRISEL_E2E_KEEP"):
        if not _scratch_folders:
            atexit.register(_remove_scratch_folders)
        _scratch_folders.append(folder)
    return folder


def workdir(name):
    return scratch("brisel-e2e-%s-" % name)


def skip_without(*tools):
    """Skips the test class when a tool is not installed."""
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise unittest.SkipTest("not installed: " + ", ".join(missing))


class SharedClient:
    """A test class whose tests share one client, on a desktop of its own, with the demo
    platform on a private network. setUpClass calls start(); a test fails at once once the
    client has ended."""

    @classmethod
    def start(cls, name, make_desktop, skip_as=None, before_client=None, shared_work=False):
        """make_desktop(work) gives the desktop's context manager. When skip_as names the
        desktop, one that cannot start skips the class. before_client runs once the desktop
        is up. shared_work lets a compositor run as another user write below the folder."""
        cls.work = workdir(name)
        if shared_work:
            os.chmod(cls.work, 0o755)
        cls.stack = contextlib.ExitStack()
        try:
            try:
                cls.desktop = cls.stack.enter_context(make_desktop(cls.work))
                if before_client is not None:
                    before_client()
            except (RuntimeError, TimeoutError, OSError) as error:
                if skip_as is None:
                    raise
                raise unittest.SkipTest("%s does not start here: %s" % (skip_as, error))
            net = cls.stack.enter_context(Network())
            cls.demo = cls.stack.enter_context(DemoPlatform(cls.work, network=net))
            cls.client = cls.stack.enter_context(Client(cls.desktop, cls.work, network=net))
        except BaseException:
            cls.stack.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.stack.close()

    def setUp(self):
        fail_if_ended(self, self.client, self.work)


def require_tools(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        raise RuntimeError("missing tools (run scripts/bootstrap): " + ", ".join(missing))
