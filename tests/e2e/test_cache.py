"""Cleaning the browser cache from the game window's settings menu on a real desktop: chosen
twice in quick succession it cleans once and tells the player once; after it, reloading the
game page fetches the page's cacheable script from the demo platform again, and the login
cookie still goes with the request."""

import contextlib
import os
import re
import shutil
import signal
import time
import unittest

import harness

SETTINGS_BUTTON_FROM_RIGHT = 149  # middle of the settings button (W - 168 to W - 130)
BUTTON_Y = 14
REFRESH = ("Down", "Return")  # the settings menu's first item, "刷新"
CLEAR_CACHE = ("Down", "Down", "Return")  # its second, "清理缓存"
SCRIPT = "/game/scene.js"  # served with max-age, ETag and Last-Modified


def descendants(pid, name_prefix):
    """Processes started by pid or by its children, whose command name starts with
    name_prefix."""
    table = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        table.append((int(entry), parent, name))
    family, found = {pid}, []
    grown = True
    while grown:
        grown = False
        for child, parent, name in table:
            if parent in family and child not in family:
                family.add(child)
                grown = True
                if name.startswith(name_prefix):
                    found.append(child)
    return found


@contextlib.contextmanager
def paused(pids):
    """The processes stopped for the length of a with block."""
    for pid in pids:
        os.kill(pid, signal.SIGSTOP)
    try:
        yield
    finally:
        for pid in pids:
            os.kill(pid, signal.SIGCONT)


def login_cookie(entry):
    match = re.search(r"(?:^|;\s*)wd_login=([^;]*)", entry.get("cookie") or "")
    return match.group(1) if match else None


class CacheTest(unittest.TestCase):
    def setUp(self):
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo")
        self.work = harness.workdir("cache")
        self.addCleanup(shutil.rmtree, self.work, True)

    def start(self, stack):
        self.desktop = stack.enter_context(harness.Desktop())
        net = stack.enter_context(harness.Network())
        self.demo = stack.enter_context(harness.DemoPlatform(
            self.work, "--auto-login", "form", "--auto-delay", "1", network=net))
        self.client = stack.enter_context(harness.Client(self.desktop, self.work, network=net))
        work = self.desktop.work_area()
        self.game = harness.wait_for(
            lambda: [w for w in self.windows("Umbrath")
                     if self.desktop.geometry(w)[2:] == (work[2], work[3])],
            40, 0.2, "game window")[0]
        # The game page has loaded its script, with the cookie of the login.
        first = harness.wait_for(lambda: [e for e in self.demo.requests(SCRIPT)
                                          if e["status"] == 200], 15, what="game script")[0]
        self.cookie = login_cookie(first)
        self.assertTrue(self.cookie, first.get("cookie"))

    def windows(self, title):
        return [w for w in self.desktop.windows(pid=self.client.proc.pid)
                if self.desktop.title(w) == title]

    def notices(self):
        return self.windows("提示")

    def menu_window(self):
        """The popup menu of the client on the screen, or None."""
        out = self.desktop.run("xdotool", "search", "--onlyvisible", "--classname", "brisel",
                               check=False)
        for w in out.split():
            x, y, width, height = self.desktop.geometry(int(w))
            if x >= 0 and y >= 0 and 64 < width < 400 and 30 < height < 200 \
                    and self.desktop.title(int(w)) != "提示":
                return int(w)
        return None

    def choose(self, keys):
        """Opens the settings menu below its button and chooses an item with the keyboard."""
        x, y, width, _ = self.desktop.geometry(self.game)
        self.desktop.click(x + width - SETTINGS_BUTTON_FROM_RIGHT, y + BUTTON_Y)
        menu = harness.wait_for(self.menu_window, 5, 0.05, "settings menu")
        self.desktop.key(*keys)
        harness.wait_for(lambda: not self.desktop.is_viewable(menu), 5, 0.05,
                         "settings menu closed")

    def open_and_close_menu(self):
        x, y, width, _ = self.desktop.geometry(self.game)
        self.desktop.click(x + width - SETTINGS_BUTTON_FROM_RIGHT, y + BUTTON_Y)
        menu = harness.wait_for(self.menu_window, 5, 0.05, "settings menu")
        self.desktop.key("Escape")
        harness.wait_for(lambda: not self.desktop.is_viewable(menu), 5, 0.05,
                         "settings menu closed")

    def dismiss_notice(self):
        notice = harness.wait_for(self.notices, 15, 0.05, "the notice")[0]
        self.desktop.key("Return")
        harness.wait_for(lambda: not self.desktop.is_viewable(notice), 5, what="notice closed")

    def script_loads_after(self, count):
        return self.demo.requests(SCRIPT)[count:]

    def test_twice_in_quick_succession_gives_one_notice(self):
        with contextlib.ExitStack() as stack:
            self.start(stack)
            # The browsers' network process clears the disk cache. Held still, it keeps the
            # first cleaning running while the player chooses again.
            network = descendants(self.client.proc.pid, "WebKitNetwork")
            self.assertTrue(network, "no network process of the client's browsers")
            with paused(network):
                # Each menu opens once the client has handled the choice before it.
                self.choose(CLEAR_CACHE)
                self.choose(CLEAR_CACHE)
                self.assertEqual(self.notices(), [], "told before the cleaning ended")
                self.open_and_close_menu()
                self.assertEqual(self.notices(), [], "told before the cleaning ended")
            harness.wait_for(self.notices, 15, 0.05, "the notice")
            # A second notice would come from the network process's second answer, which no
            # event of the client's shows.
            time.sleep(harness.SETTLE)
            self.assertEqual(len(self.notices()), 1)
            self.dismiss_notice()
            self.assertEqual(self.notices(), [])

            # Idle again: the next choice cleans and tells once more, and only once (its answer
            # comes after any left over from the choices before).
            self.choose(CLEAR_CACHE)
            harness.wait_for(self.notices, 15, 0.05, "the notice")
            time.sleep(harness.SETTLE)
            self.assertEqual(len(self.notices()), 1)
            self.dismiss_notice()
            self.assertEqual(self.notices(), [])

    def test_after_cleaning_the_game_script_is_fetched_again_with_the_login_cookie(self):
        with contextlib.ExitStack() as stack:
            self.start(stack)
            # Without cleaning, "刷新" only asks the platform whether the script changed.
            before = len(self.demo.requests(SCRIPT))
            pages = len(self.demo.requests("/game/play.html"))
            scripts = len(self.demo.requests("/static/caret.js", harness.PORTS["game"]))
            self.choose(REFRESH)
            harness.wait_for(lambda: len(self.demo.requests("/game/play.html")) > pages, 10,
                             what="game page loaded again")
            # The page tells of a press once its last script runs, after the game script's.
            self.demo.wait_page("game", scripts + 1, "the game page's scripts")
            x, y, width, height = self.desktop.geometry(self.game)
            self.demo.press(self.desktop, x + 100, y + height - 185, "a press on the chat line")
            self.assertEqual([e["status"] for e in self.script_loads_after(before)
                              if e["status"] != 304], [])

            self.choose(CLEAR_CACHE)
            self.dismiss_notice()

            before = len(self.demo.requests(SCRIPT))
            self.choose(REFRESH)
            fresh = harness.wait_for(lambda: [e for e in self.script_loads_after(before)
                                              if e["status"] == 200], 15,
                                     what="the game script fetched again")
            self.assertEqual(fresh[0]["method"], "GET")
            self.assertEqual(login_cookie(fresh[0]), self.cookie)


if __name__ == "__main__":
    unittest.main()
