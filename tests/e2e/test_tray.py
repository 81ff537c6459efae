"""The game window's tray icon and menus on a real desktop: hidden to the tray and brought back,
the tray menu, the exit question and the settings menu's reload, once with an X system tray
(Debian's trayer) and once with a StatusNotifierWatcher on a private session bus (the test
programs' panel stand-in), driven like a player."""

import contextlib
import os
import select
import shutil
import subprocess
import time
import unittest

import harness

HIDE_BUTTON_FROM_RIGHT = 97  # middle of the hide-to-tray button (W - 110 to W - 83)
SETTINGS_BUTTON_FROM_RIGHT = 149  # middle of the settings button (W - 168 to W - 130)
BUTTON_Y = 14


def notifier_host_path():
    """The panel stand-in, built beside the client."""
    explicit = os.environ.get("BRISEL_NOTIFIER_HOST")
    if explicit:
        return explicit
    client = harness.client_path()
    build = os.path.dirname(os.path.dirname(os.path.dirname(client)))
    return os.path.join(build, "tests", "gui", "tray", "brisel_test_notifier_host")


class SessionBus:
    """A private dbus-daemon whose address goes into the desktop's environment. Its socket is
    a file in the work folder, which the client reaches from its own network namespace too."""

    def __init__(self, desktop, workdir):
        self.desktop, self.workdir = desktop, workdir
        self.proc = None

    def __enter__(self):
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                      "--address=unix:dir=" + self.workdir],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.proc.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        self.desktop.env["DBUS_SESSION_BUS_ADDRESS"] = address
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait(5)
        self.proc.stdout.close()
        return False


class Started:
    """A helper program for the length of a with block."""

    def __init__(self, argv, env, **options):
        self.argv, self.env, self.options = argv, env, options
        self.proc = None

    def __enter__(self):
        self.proc = subprocess.Popen(self.argv, env=self.env, **self.options)
        return self.proc

    def __exit__(self, *exc):
        if self.proc.stdin:
            self.proc.stdin.close()
        if self.proc.stdout:
            self.proc.stdout.close()
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        return False


class NotifierHost:
    """Talks to the panel stand-in: its reports, and requests on the newest item."""

    def __init__(self, proc):
        self.proc = proc
        self.lines = []
        self.pending = b""

    def read(self, timeout):
        # Straight from the pipe: a buffered reader would hide lines that came in one chunk
        # from select.
        deadline = time.monotonic() + timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self.pending:
            ready, _, _ = select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                return None
            chunk = os.read(fd, 4096)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8", "replace").strip()

    def wait_line(self, prefix, timeout=10):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.read(max(0.0, deadline - time.monotonic()))
            if line is None:
                break
            self.lines.append(line)
            if line.startswith(prefix):
                return line
        raise TimeoutError("the panel stand-in did not report " + prefix)

    def request(self, command):
        """Sends a request; the stand-in's answer, "ok" or "failed"."""
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        while True:
            line = self.wait_line("")
            if line in ("ok", "failed"):
                return line


class TrayTest(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "dbus-daemon")
        self.work = harness.workdir("tray")
        self.addCleanup(shutil.rmtree, self.work, True)

    # The client's windows ------------------------------------------------------------------
    def wait_game(self, desktop, client):
        work = desktop.work_area()
        return harness.wait_for(
            lambda: [w for w in harness.client_windows(desktop, client)
                     if desktop.geometry(w)[2:] == (work[2], work[3])],
            40, 0.2, "game window")[0]

    def hide_to_tray(self, desktop, game):
        x, y, width, _ = desktop.geometry(game)
        desktop.click(x + width - HIDE_BUTTON_FROM_RIGHT, y + BUTTON_Y)
        harness.wait_for(lambda: not desktop.is_viewable(game), 5, what="game window hidden")

    def menu_window(self, desktop, client):
        """The popup menu on the screen: a small window of the client's class on the screen."""
        out = desktop.run("xdotool", "search", "--onlyvisible", "--classname", "brisel",
                          check=False)
        for w in out.split():
            try:
                x, y, width, height = desktop.geometry(int(w))
            except RuntimeError:
                continue
            if x >= 0 and y >= 0 and 64 < width < 400 and 30 < height < 200:
                return int(w)
        return None

    def wait_menu(self, desktop, client):
        return harness.wait_for(lambda: self.menu_window(desktop, client), 5, 0.1, "popup menu")

    def start_client(self, stack, desktop, *options):
        net = stack.enter_context(harness.Network())
        demo = stack.enter_context(harness.DemoPlatform(self.work, "--auto-login", "form",
                                                         "--auto-delay", "1", *options,
                                                         network=net))
        client = stack.enter_context(harness.Client(desktop, self.work, network=net))
        return demo, client

    # With an X system tray ------------------------------------------------------------------
    def tray_icon(self, desktop):
        """(x, y) of the middle of the icon docked in the tray along the bottom edge."""
        out = desktop.run("xdotool", "search", "--onlyvisible", "--classname", "brisel",
                          check=False)
        for w in out.split():
            try:
                x, y, width, height = desktop.geometry(int(w))
            except RuntimeError:
                continue
            if y >= desktop.height - 40 and width <= 64:
                return (x + width // 2, y + height // 2)
        return None

    def test_with_an_x_system_tray(self):
        with harness.Desktop() as desktop, SessionBus(desktop, self.work), \
                Started(["trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                         "pixel", "--width", "100", "--heighttype", "pixel", "--height", "32"],
                        desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), \
                contextlib.ExitStack() as stack:
            demo, client = self.start_client(stack, desktop)
            game = self.wait_game(desktop, client)

            # Hidden to the tray; one left click on the icon brings it back and the icon goes.
            self.hide_to_tray(desktop, game)
            icon = harness.wait_for(lambda: self.tray_icon(desktop), 10, what="docked icon")
            desktop.click(*icon)
            harness.wait_for(lambda: desktop.is_viewable(game), 5, what="game window back")
            harness.wait_for(lambda: self.tray_icon(desktop) is None, 5, what="icon removed")

            # A right click opens the tray menu and the window stays hidden; Escape closes it.
            self.hide_to_tray(desktop, game)
            icon = harness.wait_for(lambda: self.tray_icon(desktop), 10, what="docked icon")
            desktop.click(*icon, button=3)
            self.wait_menu(desktop, client)
            self.assertFalse(desktop.is_viewable(game))
            desktop.key("Escape")
            harness.wait_for(lambda: self.menu_window(desktop, client) is None, 5,
                             what="menu closed")
            self.assertFalse(desktop.is_viewable(game))
            self.assertIsNotNone(self.tray_icon(desktop))

            # "退出" answered No (the default button) keeps the icon and the hidden window.
            desktop.click(*icon, button=3)
            self.wait_menu(desktop, client)
            desktop.key("Down", "Down", "Return")
            question = harness.wait_for(
                lambda: [w for w in desktop.windows(pid=client.proc.pid)
                         if desktop.title(w) == "提示"], 5, what="exit question")[0]
            desktop.key("Return")
            harness.wait_for(lambda: not desktop.is_viewable(question), 5, what="answered")

            # Yes ends the game window, takes the icon away and shows the login window again.
            # The menu comes after the answer: a window that No showed would stand by then.
            desktop.click(*icon, button=3)
            self.wait_menu(desktop, client)
            self.assertFalse(desktop.is_viewable(game))
            self.assertIsNotNone(self.tray_icon(desktop))
            self.assertIn(game, desktop.windows(pid=client.proc.pid, visible_only=False))
            desktop.key("Down", "Down", "Return")
            harness.wait_for(lambda: [w for w in desktop.windows(pid=client.proc.pid)
                                      if desktop.title(w) == "提示"], 5, what="exit question")
            desktop.key("Left", "Return")
            harness.wait_for(lambda: game not in desktop.windows(pid=client.proc.pid,
                                                                  visible_only=False),
                             10, what="game window gone")
            harness.wait_for(lambda: self.tray_icon(desktop) is None, 5, what="icon removed")
            harness.wait_for(lambda: len(harness.client_windows(desktop, client)) == 2, 15,
                             what="login and background windows shown")

    # With a notifier watcher -----------------------------------------------------------------
    def test_with_a_notifier_watcher(self):
        with harness.Desktop() as desktop, SessionBus(desktop, self.work), \
                Started([notifier_host_path()], desktop.env, stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, text=True, bufsize=1) as proc, \
                contextlib.ExitStack() as stack:
            panel = NotifierHost(proc)
            panel.wait_line("ready")
            demo, client = self.start_client(stack, desktop)
            game = self.wait_game(desktop, client)

            # The icon becomes an item of the watcher; activating it brings the window back and
            # the item goes.
            self.hide_to_tray(desktop, game)
            item = panel.wait_line("registered ").split()[1]
            self.assertEqual(panel.request("activate"), "ok")
            harness.wait_for(lambda: desktop.is_viewable(game), 5, what="game window back")
            self.assertEqual(panel.wait_line("vanished "), "vanished " + item)

            # The panel's context-menu request opens the tray menu at the pointer; "打开" brings
            # the window back.
            self.hide_to_tray(desktop, game)
            panel.wait_line("registered ")
            desktop.run("xdotool", "mousemove", "1500", "700")
            self.assertEqual(panel.request("context"), "ok")
            menu = self.wait_menu(desktop, client)
            self.assertEqual(desktop.geometry(menu)[:2], (1500, 700))
            self.assertFalse(desktop.is_viewable(game))
            desktop.key("Down", "Return")
            harness.wait_for(lambda: desktop.is_viewable(game), 5, what="game window back")
            panel.wait_line("vanished ")

            # "刷新" in the settings menu, just below the settings button, reloads the game page.
            loads = len(demo.requests("/game/play.html"))
            x, y, width, _ = desktop.geometry(game)
            desktop.click(x + width - SETTINGS_BUTTON_FROM_RIGHT, y + BUTTON_Y)
            menu = self.wait_menu(desktop, client)
            mx, my, _, _ = desktop.geometry(menu)
            self.assertEqual((mx, my), (x + width - 168, y + 23))
            desktop.key("Down", "Return")
            harness.wait_for(lambda: len(demo.requests("/game/play.html")) > loads, 10,
                             what="game page loaded again")

            # A panel that draws the item's menu itself reads it over DBusMenu; its "退出"
            # asks the same question (No keeps the window hidden), its "打开" brings it back.
            self.hide_to_tray(desktop, game)
            panel.wait_line("registered ")
            self.assertEqual(panel.request("menu"), "ok")
            self.assertIn("menu 1=打开 2=退出", panel.lines)
            self.assertIn("icon brisel", panel.lines)
            self.assertEqual(panel.request("click 2"), "ok")
            question = harness.wait_for(
                lambda: [w for w in desktop.windows(pid=client.proc.pid)
                         if desktop.title(w) == "提示"], 5, what="exit question")[0]
            shots = os.environ.get("BRISEL_E2E_SHOTS")
            if shots:
                os.makedirs(shots, exist_ok=True)
                desktop.wait_drawn(desktop.geometry(question), "the exit question")
                desktop.screenshot(os.path.join(shots, "tray-panel-menu-exit-question.png"))
            desktop.key("Return")
            harness.wait_for(lambda: not desktop.is_viewable(question), 5, what="answered")
            # The menu read again over the bus after the answer: the client has dealt with it.
            self.assertEqual(panel.request("menu"), "ok")
            self.assertFalse(desktop.is_viewable(game))
            self.assertEqual(panel.request("click 1"), "ok")
            harness.wait_for(lambda: desktop.is_viewable(game), 5, what="game window back")
            panel.wait_line("vanished ")


if __name__ == "__main__":
    unittest.main()
