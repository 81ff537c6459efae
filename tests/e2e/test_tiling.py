"""The road of a login on the desktops that tile: i3 (X11, its stock configuration with its bar)
and sway (Wayland, its stock configuration, headless, with its Xwayland). The login pair, its exit
question and the social login window float at their own size, the login window above its
background; the account and the password are typed and sent; the game window, which these window
managers tile, keeps its tile through its own size toggle and a drag of its title bar, and the
page in it still takes typing, also after its minimise button, which neither window manager
acts on (nor on the login window's, whose pair stays up together); the close question brings the
login back.

Under sway the pointer is the compositor's (swaymsg's seat commands); keys are typed with
xdotool into Xwayland, which hands them to the X window that has the focus."""

import os
import shutil
import time
import unittest
import urllib.parse

import harness

LOGIN_SIZE = (1100, 750)
SOCIAL_SIZE = (880, 420)
ACCOUNT_FIELD = (840, 360)
MINIMISE_BUTTON = (955, 190)
CLOSE_BUTTON = (984, 190)
QQ_BUTTON = (762, 578)
RECENT_SERVER = (840, 379)  # shown once logged in: the server played last
SWITCH_ACCOUNT = (930, 310)  # shown once logged in, brings the form back
TOGGLE_FROM_RIGHT = 42
MINIMISE_FROM_RIGHT = 69
CLOSE_FROM_RIGHT = 14
BUTTON_Y = 14
CHAT_LINE_FROM_BOTTOM = 185
CHAT_LINE_X = 100


def form(entry):
    return urllib.parse.parse_qs(entry.get("body") or "", keep_blank_values=True)


def centred(work, size):
    return (work[0] + (work[2] - size[0]) // 2, work[1] + (work[3] - size[1]) // 2)


def inside(rect, area):
    x, y, w, h = rect
    return x >= area[0] and y >= area[1] and x + w <= area[0] + area[2] and \
        y + h <= area[1] + area[3]


class LoginRoadSteps(harness.SharedClient):
    """The steps of the road that the window manager tests share: the login pair, the form
    typed and sent (ACCOUNT and PASSWORD), the game window. The class keeps login, back and
    game once found, for the tests that follow."""

    ACCOUNT = "tiled42"
    PASSWORD = "s3cret"

    def mine(self):
        return harness.own_windows(self.desktop, self.client)

    def state(self, window):
        """WM_STATE: "Iconic" or "Normal"."""
        text = self.desktop.prop(window, "WM_STATE")
        return "Iconic" if "Iconic" in text else "Normal" if "Normal" in text else text.strip()

    def click_button(self, from_right):
        """A button of the game window's title bar, from_right pixels from its right edge."""
        x, y, w, h = self.desktop.geometry(self.game_window())
        self.desktop.click(x + w - from_right, y + BUTTON_Y)

    def pair_centred_on_top(self):
        """The login pair, centred on the work area (self.area) with the login window on top."""
        login, back = self.login_windows()
        expected = centred(self.area, LOGIN_SIZE) + LOGIN_SIZE
        self.assertEqual(self.desktop.geometry(login), expected)
        self.assertEqual(self.desktop.geometry(back), expected)
        order = self.desktop.stacking()
        self.assertGreater(order.index(login), order.index(back))
        return login, back

    def at(self, window, point):
        x, y = self.desktop.geometry(window)[:2]
        return x + point[0], y + point[1]

    def login_windows(self):
        if self.login is None:
            windows = harness.wait_for(
                lambda: (lambda ws: ws if len(ws) >= 2 else None)(
                    [w for w in self.mine() if self.desktop.geometry(w)[2:] == LOGIN_SIZE]),
                30, 0.2, "the login pair at its own size")
            owned = [w for w in windows if "window id" in self.desktop.prop(w, "WM_TRANSIENT_FOR")]
            type(self).login = owned[0]
            type(self).back = [w for w in windows if w not in owned][0]
            self.demo.wait_page("platform", what="the login page")
        return self.login, self.back

    def wait_request(self, path, count, what):
        return self.demo.wait_requests(path, count, what)

    def sign_in(self, then_form=True):
        """Types the account and the password into the page's form and sends it with Enter;
        returns the form the page sent. Then back to the form for the next player, or, with
        then_form false, the page stays at its list of servers."""
        login, back = self.login_windows()
        sent = len(self.demo.requests("/vmqt/wd/login"))
        self.demo.press(self.desktop, *self.at(login, ACCOUNT_FIELD), what="the account field")
        # Typed keys go to the window with the keyboard focus, which a window manager that
        # never sees the press (mutter under Xwayland) gives the login window by itself.
        harness.wait_for(lambda: self.desktop.focused() in (login, back), 10,
                         what="the keyboard focus in the login window")
        self.desktop.key("End", "shift+Home")
        self.desktop.type(self.ACCOUNT)
        self.desktop.key("Tab")
        self.desktop.type(self.PASSWORD)
        self.desktop.key("Return")
        entry = self.wait_request("/vmqt/wd/login", sent + 1, "the login form sent")[-1]
        if then_form:
            time.sleep(harness.PAGE_ANSWER)
            self.demo.press(self.desktop, *self.at(login, SWITCH_ACCOUNT), what="switch account")
        return form(entry)

    def game_window(self):
        if self.game is None:
            login, back = self.login_windows()
            games = len(self.demo.requests("/static/caret.js", harness.PORTS["game"]))
            self.sign_in(then_form=False)
            time.sleep(harness.PAGE_ANSWER)
            self.demo.press(self.desktop, *self.at(login, RECENT_SERVER), what="the recent server")
            type(self).game = harness.wait_for(
                lambda: [w for w in self.mine() if self.desktop.geometry(w)[2] > LOGIN_SIZE[0]],
                30, 0.2, "the game window")[0]
            self.demo.wait_page("game", games + 1, "the game page")
        return self.game


class Tiling(LoginRoadSteps):
    """The road on one tiling window manager; subclasses start it."""

    TOOLS = ()

    @classmethod
    def make_desktop(cls, work):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        missing = [t for t in cls.TOOLS + ("xdotool", "xwininfo", "xprop")
                   if shutil.which(t) is None]
        if missing:
            raise unittest.SkipTest("not installed: " + ", ".join(missing))
        # The compositor's user writes its files below the folder.
        cls.start("tiling-" + cls.__name__.lower(), cls.make_desktop, cls.__name__,
                  shared_work=True)
        cls.screen = (0, 0, cls.desktop.width, cls.desktop.height)
        cls.login = cls.back = cls.game = None

    # What the window manager makes of the client's windows ---------------------------------
    def floating(self, window):
        raise NotImplementedError

    def above(self, upper, lower):
        """upper stands above lower."""
        order = self.desktop.stacking()
        return upper in order and lower in order and order.index(upper) > order.index(lower)

    # Helpers -----------------------------------------------------------------------------
    def origin(self, window):
        return self.desktop.geometry(window)[:2]

    def shot(self, name):
        return self.desktop.screenshot(os.path.join(self.work, name + ".png"))

    def question(self, before):
        return harness.wait_for(
            lambda: [w for w in self.desktop.windows(pid=self.client.proc.pid)
                     if w not in before and self.desktop.title(w) == "提示"], 10, 0.1,
            "the question")[0]

    # The login pair ------------------------------------------------------------------------
    def test_01_login_pair_floats_together_with_the_login_window_above(self):
        login, back = self.login_windows()
        geometry = self.desktop.geometry(login)
        self.assertEqual(self.desktop.geometry(back), geometry)
        self.assertTrue(inside(geometry, self.screen), geometry)
        self.assertTrue(self.floating(login) and self.floating(back))
        harness.wait_for(lambda: self.above(login, back), 10, what="the login window in front")
        self.shot("login-pair")

    def test_02_typing_the_account_and_the_password(self):
        self.assertEqual(self.sign_in(), {"account": ["tiled42"], "password": ["s3cret"]})

    def test_03_exit_question_floats_above_and_no_keeps_the_client(self):
        login, back = self.login_windows()
        before = set(self.desktop.windows(pid=self.client.proc.pid))
        self.desktop.click(*self.at(login, CLOSE_BUTTON))
        question = self.question(before)
        self.assertTrue(self.floating(question))
        self.assertTrue(inside(self.desktop.geometry(question), self.screen))
        self.shot("exit-question")
        self.desktop.answer(question)  # No is the default
        harness.wait_for(lambda: not self.desktop.is_viewable(question), 10, what="answered")
        # A press on the page that the page tells of comes after the answer: a client that took
        # it for Yes would have closed its windows by then.
        self.demo.press(self.desktop, *self.at(login, ACCOUNT_FIELD), what="a press after No")
        self.assertIsNone(self.client.proc.poll())
        self.assertEqual(self.desktop.geometry(login), self.desktop.geometry(back))

    def test_04_social_window_floats_at_its_size_above_the_login_window(self):
        login, back = self.login_windows()
        self.desktop.click(*self.at(login, QQ_BUTTON))
        social = harness.wait_for(
            lambda: [w for w in self.mine() if self.desktop.geometry(w)[2:] == SOCIAL_SIZE],
            20, 0.2, "the social login window")[0]
        self.assertTrue(self.floating(social))
        harness.wait_for(lambda: self.above(social, login), 10, what="the social window in front")
        self.demo.wait_page("login", what="the social login page")
        self.shot("social")
        x, y, w, h = self.desktop.geometry(social)
        self.desktop.click(x + w - 13, y + 13)  # its close button
        harness.wait_for(lambda: social not in self.mine(), 10, what="the social window closed")

    def test_04a_minimised_pair_stays_together_and_takes_typing(self):
        # Neither window manager has a minimised state: the pair stays up, together.
        login, back = self.login_windows()
        self.desktop.click(*self.at(login, MINIMISE_BUTTON))
        time.sleep(1.2)  # the client gives the window manager a second to minimise
        harness.wait_for(lambda: self.desktop.is_viewable(login) and self.above(login, back) and
                         self.desktop.geometry(login) == self.desktop.geometry(back),
                         10, what="the login window on its background and in front of it")
        self.assertTrue(self.desktop.is_viewable(back))
        self.assertEqual(self.sign_in()["account"], ["tiled42"])

    # The game window -----------------------------------------------------------------------
    def chat(self, text):
        game = self.game_window()
        x, y, w, h = self.desktop.geometry(game)
        sent = len(self.demo.requests("/game/chat"))
        self.demo.press(self.desktop, x + CHAT_LINE_X, y + h - CHAT_LINE_FROM_BOTTOM,
                        what="the chat line")
        self.desktop.type(text)
        self.desktop.key("Return")
        return form(self.wait_request("/game/chat", sent + 1, "the chat line")[-1])["text"][0]

    def steady(self, window, seconds=1.5):
        """The window's geometry, the same over a while: nothing moves it back and forth."""
        first = self.desktop.geometry(window)
        seen = {first}
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            seen.add(self.desktop.geometry(window))
            time.sleep(0.1)
        self.assertEqual(seen, {first})
        return first

    def test_05_game_window_keeps_its_tile_through_toggle_and_drag(self):
        game = self.game_window()
        self.assertFalse(self.floating(game))
        tile = self.steady(game)
        self.shot("game-tiled")
        x, y, w, h = tile
        # Watched from the press on: whatever the toggle or the drag asks shows within the look.
        self.desktop.click(x + w - TOGGLE_FROM_RIGHT, y + BUTTON_Y)
        self.assertEqual(self.steady(game, 2.0), tile)
        self.desktop.drag(x + 600, y + 12, x + 700, y + 62, steps=10, delay=0.03)
        self.assertEqual(self.steady(game, 2.0), tile)
        # The page has the whole tile and takes typing.
        self.assertEqual(self.chat("in-a-tile"), "in-a-tile")

    def test_06_minimised_game_window_stays_and_plays_on(self):
        game = self.game_window()
        x, y, w, h = self.desktop.geometry(game)
        self.desktop.click(x + w - MINIMISE_FROM_RIGHT, y + BUTTON_Y)
        # The chat line typed and sent after the press: the window manager has long had the
        # request to minimise by then.
        self.assertEqual(self.chat("after-minimise"), "after-minimise")
        self.assertTrue(self.desktop.is_viewable(game))

    def test_07_close_question_brings_the_login_back(self):
        game = self.game_window()
        x, y, w, h = self.desktop.geometry(game)
        before = set(self.desktop.windows(pid=self.client.proc.pid))
        pages = len(self.demo.requests("/static/caret.js", harness.PORTS["platform"]))
        self.desktop.click(x + w - CLOSE_FROM_RIGHT, y + BUTTON_Y)
        question = self.question(before)
        self.assertTrue(self.floating(question))
        self.desktop.press_when_focused(question, "Left")  # to Yes
        self.desktop.answer(question)
        harness.wait_for(lambda: game not in self.mine(), 10, what="the game window closed")
        login, back = self.login_windows()
        harness.wait_for(lambda: self.desktop.is_viewable(login), 10, what="the login again")
        harness.wait_for(lambda: self.above(login, back), 10, what="in front of its background")
        self.assertEqual(self.desktop.geometry(login), self.desktop.geometry(back))
        self.demo.wait_page("platform", pages + 1, "the login page again")
        self.shot("login-again")
        self.assertEqual(self.sign_in()["account"], ["tiled42"])


class I3(Tiling, unittest.TestCase):
    TOOLS = ("Xvfb", "i3")

    @classmethod
    def make_desktop(cls, work):
        return harness.Desktop(wm="i3", workdir=work)

    def floating(self, window):
        # i3 puts a floating window into a container of its own, marked as floating.
        import json
        tree = json.loads(self.desktop.run("i3-msg", "-t", "get_tree"))
        found = []

        def walk(node, floating):
            if node.get("window") == window:
                found.append(floating)
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)
        walk(tree, False)
        return bool(found) and found[0]


class Sway(Tiling, unittest.TestCase):
    TOOLS = ("sway", "Xwayland", "swaymsg", "grim", "xhost")

    @classmethod
    def make_desktop(cls, work):
        return harness.SwayDesktop(workdir=work)

    def floating(self, window):
        return any(v[0] == window and v[1] for v in self.desktop.views())

    def above(self, upper, lower):
        # sway stacks its floating windows in the order of its tree, the last on top.
        order = [v[0] for v in self.desktop.views() if v[1]]
        return upper in order and lower in order and order.index(upper) > order.index(lower)


if __name__ == "__main__":
    unittest.main()
