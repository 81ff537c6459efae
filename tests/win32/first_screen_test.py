"""The first screen of brisel.exe under Wine, as a player sees it.

On a private desktop (Xvfb with openbox, tests/e2e/harness.py) and against the demo platform in
a network namespace of its own, the client's normal run shows the login window over the
background window, both centred, the login window painted (Wine has no document engine here, so
it shows its retry text); its close button asks the question of the close, and "是" (Yes) ends
the run with 0. With BRISEL_E2E_SHOTS set, the screens are kept there.

With BRISEL_E2E_DPI (144 for 150 %, 192 for 200 %) the prefix's screen has that resolution
and the desktop is as much larger, so its work area in the forms' 96-dpi pixels stays 1280 x
800: the client, per-monitor aware, places and draws its windows in physical pixels (the login
window 1650 x 1125 at 150 %), sharp, where a client without awareness would be stretched.

Environment: as silent_modes_test.py (BRISEL_EXE, BRISEL_WINE, BRISEL_WINE_TEMPLATE).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests", "e2e"))

import harness  # noqa: E402
import silent_modes_test as silent  # noqa: E402

DPI = int(os.environ.get("BRISEL_E2E_DPI", "96"))


def physical(v):
    """A logical (96-dpi) length in the screen's pixels: the first pixel of that edge."""
    return -(-v * DPI // 96)


SCREEN = (physical(1280), physical(800))
LOGIN_SIZE = (physical(1100), physical(750))
CLOSE_BUTTON = (physical(985), physical(190))  # in the login window
RETRY_TEXT = tuple(physical(v) for v in (460, 440, 520, 50))  # the status label's line


class FirstScreenUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for name, value in (("BRISEL_EXE", silent.EXE), ("BRISEL_WINE_TEMPLATE", silent.TEMPLATE)):
            if not value:
                raise RuntimeError(name + " is not set (ctest --preset windows sets it)")
        harness.require_tools("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import",
                              "convert")
        silent.ensure_template()
        cls.work = tempfile.mkdtemp(prefix="brisel-win32-screen-")
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.prefix = os.path.join(cls.work, "prefix")
        shutil.copytree(silent.TEMPLATE, cls.prefix, symlinks=True)
        if DPI != 96:
            cls.set_resolution()
        cls.net = harness.Network().__enter__()
        cls.addClassCleanup(cls.net.__exit__, None, None, None)
        cls.demo = harness.DemoPlatform(cls.work, network=cls.net).__enter__()
        cls.addClassCleanup(cls.demo.__exit__, None, None, None)
        cls.desktop = harness.Desktop(width=SCREEN[0], height=SCREEN[1]).__enter__()
        cls.addClassCleanup(cls.desktop.__exit__, None, None, None)
        cls.env = dict(silent.wine_env(cls.prefix), DISPLAY=cls.desktop.display)
        subprocess.run(cls.net.prefix + [silent.WINESERVER, "-p"], env=cls.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=True)
        cls.addClassCleanup(subprocess.run, [silent.WINESERVER, "-k"], env=cls.env, timeout=60)

    @classmethod
    def set_resolution(cls):
        """The screen's resolution as Wine reads it (the current configuration's fonts key; the
        user's desktop key as Windows has it), before any program of the prefix starts."""
        env = silent.wine_env(cls.prefix)
        for key in (r"HKCC\Software\Fonts", r"HKCU\Control Panel\Desktop"):
            subprocess.run([silent.WINE, "reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD",
                            "/d", str(DPI), "/f"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120,
                           check=True)
        subprocess.run([silent.WINESERVER, "-w"], env=env, timeout=120)

    def pixels(self, path, box):
        x, y, w, h = box
        return subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                               "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout

    def login_and_back(self):
        """The two windows of the client once both are shown: (login, background)."""
        found = {}

        def shown():
            windows = [w for w in self.desktop.windows(name="Umbrath")
                       if self.desktop.geometry(w)[2:] == LOGIN_SIZE]
            owned = [w for w in windows if "window id" in self.desktop.prop(w, "WM_TRANSIENT_FOR")]
            others = [w for w in windows if w not in owned]
            if len(owned) == 1 and len(others) == 1:
                found["pair"] = (owned[0], others[0])
                return True
            return False

        harness.wait_for(shown, 60, 0.2, what="the login and background windows")
        return found["pair"]

    def test_the_login_window_stands_painted_over_its_background_and_closes_on_yes(self):
        log = open(os.path.join(self.work, "client.log"), "w")
        client = subprocess.Popen(self.net.prefix + [silent.WINE, silent.EXE], env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(log.close)
        self.addCleanup(lambda: client.poll() is None and client.kill())
        login, back = self.login_and_back()
        x, y, _, _ = self.desktop.geometry(login)
        self.assertEqual(self.desktop.geometry(back)[:2], (x, y), "the background under the login")
        # Centred in the work area's logical pixels: (90, 25) at 96 dpi.
        self.assertEqual((x, y), (physical((1280 - 1100) // 2), physical((800 - 750) // 2)))
        # Above its owner in the window manager's stack, and painted: the retry text's yellow.
        def login_on_top():
            stack = self.desktop.stacking()
            return login in stack and back in stack and stack.index(login) > stack.index(back)

        harness.wait_for(login_on_top, 20, what="the login window above the background")
        shot = os.path.join(self.work, "first.png")

        def yellow():
            self.desktop.screenshot(shot)
            data = self.pixels(shot, (x + RETRY_TEXT[0], y + RETRY_TEXT[1]) + RETRY_TEXT[2:])
            return sum(1 for i in range(0, len(data), 3)
                       if data[i] > 200 and data[i + 1] > 200 and data[i + 2] < 120) > 100

        harness.wait_for(yellow, 20, 0.5, what="the login window's retry text on the screen")
        # The keyboard is the login window's (the background hands its activation on).
        harness.wait_for(lambda: self.desktop.run("xdotool", "getactivewindow",
                                                  check=False).strip() == str(login),
                         20, what="the login window active")
        harness.keep_shot(self.desktop, "win32-first-screen" + ("-%d" % DPI if DPI != 96 else ""))

        # The close button asks; the player answers "是" (Yes, the first button).
        self.desktop.click(x + CLOSE_BUTTON[0], y + CLOSE_BUTTON[1])
        boxes = []
        harness.wait_for(lambda: boxes.extend(self.desktop.windows(name="提示")) or boxes, 20,
                         what="the question of the close")
        harness.keep_shot(self.desktop, "win32-close-question")
        time.sleep(0.5)
        self.desktop.answer(boxes[0], "Return")  # the default button is "No" ...
        self.assertIsNone(client.poll(), "a No keeps the client running")
        self.desktop.click(x + CLOSE_BUTTON[0], y + CLOSE_BUTTON[1])
        boxes.clear()
        harness.wait_for(lambda: boxes.extend(self.desktop.windows(name="提示")) or boxes, 20,
                         what="the question again")
        self.desktop.answer(boxes[0], "y")  # ... and y is the "Yes" button's key
        self.assertEqual(client.wait(60), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
