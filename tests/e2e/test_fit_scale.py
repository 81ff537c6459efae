"""The login pair on a screen too small for it, drawn smaller to fit, at scale 2 of a 1920 x 1080
output: under sway, whose Xwayland screen is then 960 x 540 and which shrinks every floating
window to its output; and under mutter, whose Xwayland screen keeps its 1920 x 1080 while the
desktop tells X programs the scale through XSETTINGS (Gdk/WindowScalingFactor 2, here from
xsettingsd as GNOME's settings daemon gives it), so GDK's screen is 960 x 540 window pixels.
The client draws its windows at 69 window pixels for every 96 of theirs (791 x 540 for the
1100 x 750 pair), so the whole pair stands on the screen with every control of it: the account
and the password typed into the page reach the platform, the social login window opens and
closes, and the close button asks its question. Under sway the key-coloured parts of the login
window show the background through them (its compositor ignores the X shape that cuts them;
they were black); pictures there are grim's, the compositor's own, at the output's 1920 x 1080.
mutter's Xwayland has no picture of the whole screen; its windows are taken one by one."""

import os
import shutil
import subprocess
import time
import unittest
import urllib.parse

import harness

ACCOUNT_FIELD = (840, 360)
MINIMISE_BUTTON = (955, 190)
CLOSE_BUTTON = (984, 190)
QQ_BUTTON = (762, 578)
SWITCH_ACCOUNT = (930, 310)  # shown once logged in, brings the form back
RECENT_SERVER = (840, 379)  # shown once logged in: the server played last
CHAT_LINE_X = 100
CHAT_LINE_FROM_BOTTOM = 185
CLOSE_FROM_RIGHT = 14
BUTTON_Y = 14
REACH = (335, 181, 999, 679)
SOCIAL_SIZE = (880, 420)
# Of the login window, where it shows the background through its key colour: the castle.
SEE_THROUGH = (40, 260, 300, 420)
SKIN_KEY = (255, 128, 255)


def form(entry):
    return urllib.parse.parse_qs(entry.get("body") or "", keep_blank_values=True)


def inside(rect, area):
    x, y, w, h = rect
    return x >= area[0] and y >= area[1] and x + w <= area[0] + area[2] and \
        y + h <= area[1] + area[3]


def rgb(path, box):
    """Raw RGB bytes of box (x, y, width, height) of a picture."""
    x, y, w, h = box
    return subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                           "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout


class FitRoad(harness.SharedClient):
    """The road at scale 2 on one desktop; subclasses start it. X_SCALE is the X pixels of a
    GDK window pixel, SHOT_SCALE the picture's pixels of an X pixel."""

    NAME = ""
    TOOLS = ()
    X_SCALE = 1
    SHOT_SCALE = 1

    @classmethod
    def make_desktop(cls, work):
        raise NotImplementedError

    @classmethod
    def before_client(cls):
        pass

    @classmethod
    def setUpClass(cls):
        missing = [t for t in cls.TOOLS + ("xdotool", "xwininfo", "xprop", "xdpyinfo",
                                           "convert") if shutil.which(t) is None]
        if missing:
            raise unittest.SkipTest("not installed: " + ", ".join(missing))
        # A compositor's user writes its files below the folder.
        cls.start("fit-" + cls.NAME, cls.make_desktop, cls.NAME, cls.before_client,
                  shared_work=True)
        out = cls.desktop.run("xdpyinfo", check=False)
        size = out.split("dimensions:", 1)[1].split()[0] if "dimensions:" in out else "0x0"
        cls.screen = (0, 0) + tuple(int(v) for v in size.split("x"))
        cls.resolution = harness.fit_resolution(
            (0, 0, cls.screen[2] // cls.X_SCALE, cls.screen[3] // cls.X_SCALE))
        cls.size = cls.fitted(harness.LOGIN_SIZE)
        cls.login = cls.back = None

    @classmethod
    def fitted(cls, size):
        """A logical size or point of the client's windows in X pixels."""
        return tuple(harness.fitted(v, cls.resolution) * cls.X_SCALE for v in size)

    def mine(self):
        return harness.own_windows(self.desktop, self.client)

    def at(self, window, point):
        """A point of a window (in its logical pixels) on the screen."""
        x, y = self.desktop.geometry(window)[:2]
        dx, dy = self.fitted(point)
        return x + dx, y + dy

    def floating(self, window):
        raise NotImplementedError

    def above(self, upper, lower):
        order = self.desktop.stacking()
        return upper in order and lower in order and order.index(upper) > order.index(lower)

    def shot(self, name, window=None):
        return self.desktop.screenshot(os.path.join(self.work, name + ".png"), window)

    def login_windows(self):
        if self.login is None:
            windows = harness.wait_for(
                lambda: (lambda ws: ws if len(ws) >= 2 else None)(
                    [w for w in self.mine() if self.desktop.geometry(w)[2:] == self.size]),
                30, 0.2, "the login pair at its fitted size")
            owned = [w for w in windows if "window id" in self.desktop.prop(w, "WM_TRANSIENT_FOR")]
            type(self).login = owned[0]
            type(self).back = [w for w in windows if w not in owned][0]
            self.demo.wait_page("platform", what="the login page")
        return self.login, self.back

    def question(self, before):
        return harness.wait_for(
            lambda: [w for w in self.desktop.windows(pid=self.client.proc.pid)
                     if w not in before and self.desktop.title(w) == "提示"], 10, 0.1,
            "the question")[0]

    def test_01_the_whole_pair_stands_on_the_screen(self):
        self.assertEqual(self.screen[2:], (960 * self.X_SCALE, 540 * self.X_SCALE))
        self.assertEqual(self.resolution, 69)
        self.assertEqual(self.size, (791 * self.X_SCALE, 540 * self.X_SCALE))
        login, back = self.login_windows()
        geometry = self.desktop.geometry(login)
        self.assertEqual(self.desktop.geometry(back), geometry)
        self.assertTrue(inside(geometry, self.screen), geometry)
        self.assertTrue(self.floating(login) and self.floating(back))
        harness.wait_for(lambda: self.above(login, back), 10, what="the login window in front")
        # Every button and the page: the part to reach, and the buttons at its corner.
        reach = self.at(login, REACH[:2]) + self.fitted((REACH[2] - REACH[0],
                                                         REACH[3] - REACH[1]))
        self.assertTrue(inside(reach, self.screen), reach)
        self.shot("login-pair", login if self.SHOT_SCALE == 1 else None)
        for point in (ACCOUNT_FIELD, MINIMISE_BUTTON, CLOSE_BUTTON, QQ_BUTTON):
            self.assertTrue(inside(self.at(login, point) + (1, 1), self.screen), point)

    def test_02_the_key_colour_shows_the_background(self):
        if self.SHOT_SCALE == 1:
            self.skipTest("no picture of the whole screen here")
        login, back = self.login_windows()
        path = self.shot("see-through")
        # The picture has the output's pixels, SHOT_SCALE to each of the screen's.
        x, y = self.at(login, SEE_THROUGH[:2])
        w, h = self.fitted((SEE_THROUGH[2] - SEE_THROUGH[0], SEE_THROUGH[3] - SEE_THROUGH[1]))
        scale = self.SHOT_SCALE
        data = rgb(path, (x * scale, y * scale, w * scale, h * scale))
        pixels = [tuple(data[i:i + 3]) for i in range(0, len(data), 3)]
        black = sum(1 for p in pixels if max(p) < 8)
        pink = sum(1 for p in pixels if all(abs(a - b) <= 8 for a, b in zip(p, SKIN_KEY)))
        self.assertLess(black, len(pixels) // 100, "key colour shown black")
        self.assertLess(pink, len(pixels) // 100, "key colour shown")
        # The castle's sky: blue above red and green, as the background has it.
        blue = sum(1 for p in pixels if p[2] > p[0] and p[2] > p[1])
        self.assertGreater(blue, len(pixels) // 2)

    def sign_in(self):
        """Types the account and the password into the login page at its fitted place and
        sends them; the form the platform received."""
        login, back = self.login_windows()
        sent = len(self.demo.requests("/vmqt/wd/login"))
        self.demo.press(self.desktop, *self.at(login, ACCOUNT_FIELD), what="the account field")
        harness.wait_for(lambda: self.desktop.focused() in (login, back), 10,
                         what="the keyboard focus in the login window")
        self.desktop.key("End", "shift+Home")
        self.desktop.type("fitted42")
        self.desktop.key("Tab")
        self.desktop.type("s3cret")
        self.desktop.key("Return")
        return form(self.demo.wait_requests("/vmqt/wd/login", sent + 1, "the login form sent")[-1])

    def test_03_typing_the_account_and_the_password(self):
        login, back = self.login_windows()
        self.assertEqual(self.sign_in(), {"account": ["fitted42"], "password": ["s3cret"]})
        time.sleep(harness.PAGE_ANSWER)
        self.shot("logged-in", login if self.SHOT_SCALE == 1 else None)
        # Back to the form, through the page's own link at its smaller place.
        self.demo.press(self.desktop, *self.at(login, SWITCH_ACCOUNT), what="switch account")
        time.sleep(harness.PAGE_ANSWER)
        self.shot("form-again", login if self.SHOT_SCALE == 1 else None)

    def test_04_the_social_window_opens_on_the_screen_and_closes(self):
        login, back = self.login_windows()
        size = self.fitted(SOCIAL_SIZE)
        self.desktop.click(*self.at(login, QQ_BUTTON))
        social = harness.wait_for(
            lambda: [w for w in self.mine() if self.desktop.geometry(w)[2:] == size],
            20, 0.2, "the social login window")[0]
        self.assertTrue(self.floating(social))
        self.assertTrue(inside(self.desktop.geometry(social), self.screen))
        harness.wait_for(lambda: self.above(social, login), 10, what="the social window in front")
        self.demo.wait_page("login", what="the social login page")
        self.shot("social", social if self.SHOT_SCALE == 1 else None)
        self.desktop.click(*self.at(social, (SOCIAL_SIZE[0] - 13, 13)))  # its close button
        harness.wait_for(lambda: social not in self.mine(), 10, what="the social window closed")

    def logical(self, length):
        """A length of the client's windows in X pixels as its logical one."""
        return length // self.X_SCALE * 96 // self.resolution

    def test_05_the_close_button_asks_and_no_keeps_the_client(self):
        login, back = self.login_windows()
        before = set(self.desktop.windows(pid=self.client.proc.pid))
        self.desktop.click(*self.at(login, CLOSE_BUTTON))
        question = self.question(before)
        self.assertTrue(self.floating(question))
        self.assertTrue(inside(self.desktop.geometry(question), self.screen))
        harness.wait_for(lambda: self.desktop.is_viewable(question), 10, what="the question shown")
        self.shot("exit-question", question if self.SHOT_SCALE == 1 else None)
        self.desktop.answer(question)  # No is the default
        harness.wait_for(lambda: not self.desktop.is_viewable(question), 10, what="answered")
        # A press the page reports comes after anything No could have ended.
        self.demo.press(self.desktop, *self.at(login, ACCOUNT_FIELD), what="a press after No")
        self.assertIsNone(self.client.proc.poll())
        self.assertEqual(self.desktop.geometry(login), self.desktop.geometry(back))

    def test_06_the_game_window_takes_the_chat_and_its_close_question_brings_the_login(self):
        login, back = self.login_windows()
        self.sign_in()
        games = len(self.demo.requests("/static/caret.js", harness.PORTS["game"]))
        time.sleep(harness.PAGE_ANSWER)
        self.demo.press(self.desktop, *self.at(login, RECENT_SERVER), what="the recent server")
        game = harness.wait_for(
            lambda: [w for w in self.mine() if self.desktop.geometry(w)[2] > self.size[0]],
            30, 0.2, "the game window")[0]
        self.demo.wait_page("game", games + 1, "the game page")
        harness.wait_steady(lambda: self.desktop.geometry(game), "the game window in its place")
        x, y, w, h = self.desktop.geometry(game)
        self.assertTrue(inside((x, y, w, h), self.screen), (x, y, w, h))
        self.shot("game", game if self.SHOT_SCALE == 1 else None)
        # The page lays out at the window's logical size: the chat line near its bottom.
        chats = len(self.demo.requests("/game/chat"))
        height = self.logical(h)
        self.demo.press(self.desktop, *self.at(game, (CHAT_LINE_X, height - CHAT_LINE_FROM_BOTTOM)),
                        what="the chat line")
        self.desktop.type("fitted-chat")
        self.desktop.key("Return")
        entry = self.demo.wait_requests("/game/chat", chats + 1, "the chat line")[-1]
        self.assertEqual(form(entry)["text"], ["fitted-chat"])
        before = set(self.desktop.windows(pid=self.client.proc.pid))
        self.desktop.click(*self.at(game, (self.logical(w) - CLOSE_FROM_RIGHT, BUTTON_Y)))
        question = self.question(before)
        self.assertTrue(inside(self.desktop.geometry(question), self.screen))
        self.desktop.press_when_focused(question, "Left")  # to Yes
        time.sleep(self.READING)
        self.desktop.answer(question)
        harness.wait_for(lambda: game not in self.mine(), 10, what="the game window closed")
        harness.wait_for(lambda: self.desktop.is_viewable(login), 10, what="the login again")
        self.assertEqual(self.desktop.geometry(login)[2:], self.size)
        self.assertTrue(inside(self.desktop.geometry(login), self.screen))


class SwayAtScale2(FitRoad, unittest.TestCase):
    NAME = "sway"
    READING = 0
    TOOLS = ("sway", "Xwayland", "swaymsg", "grim", "xhost")
    SHOT_SCALE = 2

    @classmethod
    def make_desktop(cls, work):
        return harness.SwayDesktop(scale=2, workdir=work)

    def floating(self, window):
        return any(v[0] == window and v[1] for v in self.desktop.views())

    def above(self, upper, lower):
        # sway stacks its floating windows in the order of its tree, the last on top.
        order = [v[0] for v in self.desktop.views() if v[1]]
        return upper in order and lower in order and order.index(upper) > order.index(lower)


class MutterAtScale2(FitRoad, unittest.TestCase):
    NAME = "mutter"
    # A player reads the close question before choosing Yes. Answered the moment Yes is chosen,
    # mutter leaves the login window that comes back without the keyboard focus.
    READING = 1.0
    TOOLS = ("mutter", "Xwayland", "dbus-run-session", "xsettingsd")
    X_SCALE = 2

    @classmethod
    def make_desktop(cls, work):
        return harness.MutterDesktop(workdir=work)

    @classmethod
    def before_client(cls):
        # What GNOME's settings daemon tells X programs at scale 2.
        config = os.path.join(cls.work, "xsettingsd.conf")
        with open(config, "w") as f:
            f.write("Gdk/WindowScalingFactor 2\nGdk/UnscaledDPI 98304\nXft/DPI 196608\n")
        daemon = subprocess.Popen(["xsettingsd", "-c", config], env=cls.desktop.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  start_new_session=True)
        cls.stack.callback(harness.stop_groups, [daemon])
        # Xlib in this process reads the display's cookie from the environment.
        cookie = os.environ.get("XAUTHORITY")
        os.environ["XAUTHORITY"] = cls.desktop.env.get("XAUTHORITY", "")
        try:
            harness.wait_for(lambda: cls.desktop.selection_owner("_XSETTINGS_S0"), 10, 0.1,
                             "the settings daemon")
        finally:
            if cookie is None:
                os.environ.pop("XAUTHORITY", None)
            else:
                os.environ["XAUTHORITY"] = cookie

    def floating(self, window):
        return True  # mutter tiles nothing


if __name__ == "__main__":
    unittest.main()
