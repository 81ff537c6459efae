"""The client on a real Linux desktop, as a player meets it: typed text reaches the pages'
fields, windows are dragged at a hand's speed, the login windows are minimised and restored as a
taskbar does, the social login window is resized, the game window keeps to the work area that a
panel leaves, and F5 reloads the game page. Each window manager gets one desktop with a top panel
(tint2 with a strut) and one client, shared by its scenarios, which run in order along the road
of a login: login window, social login window, game window, login window again."""

import os
import subprocess
import time
import unittest
import urllib.parse

import harness

PANEL = 30
LOGIN_SIZE = (1100, 750)
SOCIAL_SIZE = (880, 420)
GAME_SIZE = (1250, 700)

# Places in the login window (client coordinates) and on its page.
PICTURE = (120, 600)  # the castle of the background picture, seen through the login window
ACCOUNT_FIELD = (840, 360)
MINIMISE_BUTTON = (955, 190)
CLOSE_BUTTON = (984, 190)
QQ_BUTTON = (762, 578)
SWITCH_ACCOUNT = (930, 310)  # shown once logged in, brings the form back
# In the social login window.
SOCIAL_ACCOUNT_FIELD = (640, 199)
SOCIAL_AUTHORIZE = (645, 296)
# In the game window, from its right edge and from its bottom edge.
TOGGLE_FROM_RIGHT = 42
SETTINGS_FROM_RIGHT = 149
BUTTON_Y = 14
CHAT_LINE_FROM_BOTTOM = 185  # the game page's chat line, 16 px from the left
CHAT_LINE_X = 100
LINK_BUTTONS = 340  # the title bar's link and window buttons, from the right edge


def form(entry):
    return urllib.parse.parse_qs(entry.get("body") or "", keep_blank_values=True)


def centred(work, size):
    return (work[0] + (work[2] - size[0]) // 2, work[1] + (work[3] - size[1]) // 2)


class Desktop(harness.SharedClient):
    """The scenarios of one window manager; subclasses name it."""

    WM = None

    @classmethod
    def setUpClass(cls):
        harness.require_tools("Xvfb", cls.WM, "tint2", "xdotool", "xwininfo", "xprop", "import",
                              "xmessage")
        cls.start("desktop-" + cls.WM,
                  lambda work: harness.Desktop(wm=cls.WM, panel=PANEL, workdir=work))
        cls.area = cls.desktop.work_area()
        cls.login = cls.back = cls.social = cls.game = None

    # Helpers -------------------------------------------------------------------------------
    def mine(self):
        return harness.own_windows(self.desktop, self.client)

    def sized(self, size):
        return [w for w in self.mine() if self.desktop.geometry(w)[2:] == size]

    def origin(self, window):
        return self.desktop.geometry(window)[:2]

    def settled_origin(self, window):
        """The window's place once the window manager's last move of a drag has arrived: the
        same in two looks half a second apart."""
        last = [None]

        def settled():
            now = self.origin(window)
            same, last[0] = now == last[0], now
            return now if same else None
        return harness.wait_for(settled, 10, 0.5, "the window to settle")

    def at(self, window, point):
        x, y = self.origin(window)
        return x + point[0], y + point[1]

    def active(self):
        text = self.desktop.xprop_root("_NET_ACTIVE_WINDOW")
        return int(text.split("#", 1)[1].split(",")[0], 16) if "#" in text else 0

    def login_windows(self):
        if self.login is None:
            windows = harness.wait_for(
                lambda: (lambda ws: ws if len(ws) >= 2 else None)(self.sized(LOGIN_SIZE)),
                30, 0.1, "login windows")
            owned = [w for w in windows if "window id" in self.desktop.prop(w, "WM_TRANSIENT_FOR")]
            type(self).login = owned[0]
            type(self).back = [w for w in windows if w not in owned][0]
            self.demo.wait_page("platform", what="the login page")
        return self.login, self.back

    def wait_request(self, path, count, what):
        return self.demo.wait_requests(path, count, what)

    def sign_in(self, account, password, click=True):
        """Types an account and a password into the login page's form (the caret in its
        account field) and sends it with Enter; returns the form the page sent."""
        sent = len(self.demo.requests("/vmqt/wd/login"))
        if click:
            self.click_field(self.login, ACCOUNT_FIELD)
        self.desktop.key("End", "shift+Home")  # what the field holds is replaced
        self.desktop.type(account)
        self.desktop.key("Tab")
        self.desktop.type(password)
        self.desktop.key("Return")
        entry = self.wait_request("/vmqt/wd/login", sent + 1, "the login form sent")[-1]
        # Back to the form for the next player, once the page has the answer.
        time.sleep(harness.PAGE_ANSWER)
        self.demo.press(self.desktop, *self.at(self.login, SWITCH_ACCOUNT), what="switch account")
        return form(entry)

    def menu_window(self):
        """A popup menu of the client on the screen: a small window of its class."""
        out = self.desktop.run("xdotool", "search", "--onlyvisible", "--classname", "brisel",
                               check=False)
        for w in out.split():
            x, y, width, height = self.desktop.geometry(int(w))
            if x >= 0 and y >= 0 and 64 < width < 400 and 30 < height < 200:
                return int(w)
        return None

    def click_field(self, window, point):
        # Keys typed once the page has told of the press reach the field it gave the caret.
        self.demo.press(self.desktop, *self.at(window, point), what="the press on a field")

    def shot(self, name, window=None):
        return self.desktop.screenshot(os.path.join(self.work, name + ".png"), window)

    def painted_shot(self, name, window, size):
        """A picture of the window once it is painted: no white left in its title bar, and its
        close button the same in two pictures in a row."""
        def title_bar():
            shot = self.shot(name, window)
            return shot if self.white(shot, (0, 0, size[0] - 27, 27)) == 0 else None

        def close_button():
            shot = harness.wait_for(title_bar, 15, 0.2, "the title bar of %s painted" % name)
            return self.pixels(shot, (size[0] - 27, 0, 27, 27))
        harness.wait_steady(close_button, "the close button of %s painted" % name)
        return os.path.join(self.work, name + ".png")

    def white(self, path, box):
        """How many pixels of box are exactly white."""
        data = self.pixels(path, box)
        return sum(1 for i in range(0, len(data), 3) if data[i:i + 3] == b"\xff\xff\xff")

    def pixels(self, path, box):
        """Raw RGB bytes of box (x, y, width, height) of a picture."""
        x, y, w, h = box
        return subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                               "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True).stdout

    # The login window ----------------------------------------------------------------------
    def test_01_login_windows_centred_in_the_work_area(self):
        login, back = self.login_windows()
        expected = centred(self.area, LOGIN_SIZE) + LOGIN_SIZE
        self.assertEqual(self.desktop.geometry(login), expected)
        self.assertEqual(self.desktop.geometry(back), expected)

    def test_02_typing_after_a_press_on_the_picture(self):
        login, back = self.login_windows()
        self.desktop.click(*self.at(login, PICTURE))
        time.sleep(harness.HAND_MOVE)
        self.assertEqual(self.sign_in("hero42", "s3cret"),
                         {"account": ["hero42"], "password": ["s3cret"]})

    def test_03_f5_does_not_reload_the_login_page(self):
        login, back = self.login_windows()
        loads = len(self.demo.requests("/vmqt/wd/index.html"))
        self.desktop.click(*self.at(login, ACCOUNT_FIELD))
        self.desktop.key("F5")
        # Typing goes on in the same page; the page was not asked for again.
        self.assertEqual(self.sign_in("nof5", "still", click=False)["account"], ["nof5"])
        self.assertEqual(len(self.demo.requests("/vmqt/wd/index.html")), loads)

    def test_04_typing_after_the_exit_question(self):
        login, back = self.login_windows()
        before = set(self.desktop.windows(pid=self.client.proc.pid))
        self.desktop.click(*self.at(login, CLOSE_BUTTON))
        question = harness.wait_for(
            lambda: [w for w in self.desktop.windows(pid=self.client.proc.pid)
                     if w not in before and self.desktop.title(w) == "提示"], 10, 0.1,
            "the exit question")[0]
        harness.wait_for(lambda: self.active() == question, 10, what="the question in front")
        self.desktop.key("Return")  # No is the default
        harness.wait_for(lambda: not self.desktop.is_viewable(question), 10, what="answered")
        self.assertEqual(self.sign_in("after-question", "pw1")["account"], ["after-question"])

    def test_05_typing_after_alt_tab_away_and_back(self):
        login, back = self.login_windows()
        other = subprocess.Popen(["xmessage", "-geometry", "+40+900", "another program"],
                                 env=self.desktop.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(other.wait, 5)
        self.addCleanup(other.terminate)
        other_window = harness.wait_for(lambda: self.desktop.windows(name="^xmessage$"), 20,
                                        0.1, "the other program")[0]
        # The caret goes into the account field, then the player switches away and back.
        self.desktop.click(*self.at(login, ACCOUNT_FIELD))
        harness.wait_for(lambda: self.active() in (login, back), 10, what="the client active")
        self.desktop.key("alt+Tab")
        harness.wait_for(lambda: self.active() == other_window, 10, what="the other program")
        self.desktop.key("alt+Tab")
        harness.wait_for(lambda: self.active() in (login, back), 10, what="the client again")
        harness.wait_for(lambda: self.desktop.focused() in (login, back), 10,
                         what="the keyboard focus back in the client")
        self.assertEqual(self.sign_in("after-alt-tab", "pw2", click=False)["account"],
                         ["after-alt-tab"])

    # The social login window ---------------------------------------------------------------
    def test_06_social_window_centred_and_repainted_after_resizing(self):
        login, back = self.login_windows()
        self.desktop.click(*self.at(login, QQ_BUTTON))
        social = harness.wait_for(lambda: self.sized(SOCIAL_SIZE), 20, 0.1, "social window")[0]
        type(self).social = social
        self.assertEqual(self.origin(social), centred(self.area, SOCIAL_SIZE))
        self.demo.wait_page("login", what="the social login page")
        whole = self.painted_shot("social-whole", social, SOCIAL_SIZE)
        x, y = self.origin(social)

        def resize_to(size):
            w, h = self.desktop.geometry(social)[2:]
            # The bottom-right corner, outside the page: the window manager sizes the window.
            self.desktop.drag(x + w - 2, y + h - 2, x + size[0] - 2, y + size[1] - 2, steps=10,
                              delay=0.02)
            harness.wait_for(lambda: self.desktop.geometry(social)[2:] == size, 10,
                             what="resized to %dx%d" % size)

        for size in ((680, 320), (1000, 480)):
            with self.subTest(size=size):
                resize_to(size)
                self.desktop.run("xdotool", "mousemove", str(x + 300), str(y + 200))
                w, h = size
                edges = ((0, 0, w - 27, 27), (w - 3, 27, 3, h - 27), (0, h - 4, w, 4),
                         (w - 60, 27, 57, h - 31))
                name = "social-%dx%d" % size
                button = self.pixels(whole, (SOCIAL_SIZE[0] - 27, 0, 27, 27))

                def repainted():
                    shot = self.shot(name, social)
                    return self.pixels(shot, (w - 27, 0, 27, 27)) == button and \
                        not any(self.white(shot, box) for box in edges)
                try:
                    harness.wait_for(repainted, 10, 0.2, "the resized window repainted")
                except TimeoutError:
                    pass  # the checks below tell what is missing
                shot = os.path.join(self.work, name + ".png")
                # The close button is drawn at the new corner, as it was at the old one.
                self.assertEqual(self.pixels(shot, (w - 27, 0, 27, 27)), button)
                # Title bar, borders and page reach the new edges: nothing is left unpainted
                # (the window's own white).
                for box in edges:
                    self.assertEqual(self.white(shot, box), 0, "white in %s" % (box,))
        resize_to(SOCIAL_SIZE)

    def test_07_minimise_and_restore_the_login_windows(self):
        login, back = self.login_windows()
        social = self.social
        self.assertIsNotNone(social, "no social window")
        # The social window stands over the login window's buttons: the player moves it away.
        sx, sy = self.origin(social)
        self.desktop.drag(sx + 400, sy + 12, sx + 400, sy + 312, steps=10, delay=0.02)
        harness.wait_for(lambda: self.origin(social) == (sx, sy + 300), 10,
                         what="social window moved")
        windows = (back, login, social)

        def all_down():
            return not any(self.desktop.is_viewable(w) for w in windows)

        def all_up_in_order():
            if not all(self.desktop.is_viewable(w) for w in windows):
                return False
            order = self.desktop.stacking()
            return all(w in order for w in windows) and \
                order.index(back) < order.index(login) < order.index(social)

        # What the player sees of the login window's buttons, which its own window draws.
        buttons = (935, 175, 70, 30)
        away = (self.area[0] + 5, self.area[1] + self.area[3] - 5)

        def seen_buttons(name):
            lx, ly = self.origin(login)
            return self.pixels(self.shot(name), (lx + buttons[0], ly + buttons[1]) + buttons[2:])

        def settled(name):
            # The same picture twice in a row: what was uncovered or restored is painted.
            self.desktop.run("xdotool", "mousemove", *map(str, away))
            shots = [seen_buttons(name)]
            harness.wait_for(lambda: shots.append(seen_buttons(name)) or shots[-1] == shots[-2],
                             10, 0.3, "the buttons painted")
            return shots[-1]

        before = settled("before-minimise")
        for how in ("button", "window-manager"):
            with self.subTest(minimised_by=how):
                if how == "button":
                    self.desktop.click(*self.at(login, MINIMISE_BUTTON))
                else:
                    self.desktop.run("xdotool", "windowminimize", str(back))
                harness.wait_for(all_down, 10, what="all three minimised")
                # A taskbar restores through _NET_ACTIVE_WINDOW.
                self.desktop.run("xdotool", "windowactivate", str(back))
                harness.wait_for(all_up_in_order, 10, what="all three back in order")
                self.assertEqual(settled("restored-" + how), before)

    def test_08_typing_in_the_social_window_enters_the_game(self):
        social = self.social
        self.assertIsNotNone(social, "no social window")
        sent = len(self.demo.requests("/qq/authorize"))
        self.click_field(social, SOCIAL_ACCOUNT_FIELD)
        self.desktop.key("End", "shift+Home")
        self.desktop.type("qq_typed")
        time.sleep(harness.KEYS_TO_POINTER)
        self.desktop.click(*self.at(social, SOCIAL_AUTHORIZE))
        authorised = self.wait_request("/qq/authorize", sent + 1, "authorisation")[-1]
        self.assertEqual(form(authorised)["account"], ["qq_typed"])
        play = self.wait_request("/game/play.html", 1, "the game page")[-1]
        self.assertIn("wd_username=qq_typed", play["query"])

    # The game window -----------------------------------------------------------------------
    def game_window(self):
        if self.game is None:
            type(self).game = harness.wait_for(
                lambda: self.sized(tuple(self.area[2:])), 30, 0.1, "game window")[0]
            self.demo.wait_page("game", what="the game page")
        return self.game

    def test_09_game_window_fills_the_work_area(self):
        game = self.game_window()
        self.assertEqual(self.desktop.geometry(game), tuple(self.area))
        # Each toggle: its own size centred in the work area, then the work area exactly.
        for turn in range(2):
            with self.subTest(turn=turn):
                right = self.area[0] + self.area[2]
                self.desktop.click(right - TOGGLE_FROM_RIGHT, self.area[1] + BUTTON_Y)
                harness.wait_for(lambda: self.desktop.geometry(game)[2:] == GAME_SIZE, 10,
                                 what="own size")
                self.assertEqual(self.origin(game), centred(self.area, GAME_SIZE))
                x, y = self.origin(game)
                self.desktop.click(x + GAME_SIZE[0] - TOGGLE_FROM_RIGHT, y + BUTTON_Y)
                harness.wait_for(lambda: self.desktop.geometry(game) == tuple(self.area), 10,
                                 what="the work area again")
        self.shot("game-under-the-panel")

    def chat(self, text):
        """Types a line into the game page's chat and sends it; returns what the page sent."""
        game = self.game_window()
        x, y, w, h = self.desktop.geometry(game)
        sent = len(self.demo.requests("/game/chat"))
        self.click_field(game, (CHAT_LINE_X, h - CHAT_LINE_FROM_BOTTOM))
        self.desktop.type(text)
        self.desktop.key("Return")
        return form(self.wait_request("/game/chat", sent + 1, "the chat line")[-1])["text"][0]

    def test_10_typing_in_the_game_page(self):
        self.assertEqual(self.chat("hello-world"), "hello-world")

    def test_11_typing_after_a_menu_closes(self):
        game = self.game_window()
        x, y, w, h = self.desktop.geometry(game)
        self.desktop.click(x + w - SETTINGS_FROM_RIGHT, y + BUTTON_Y)
        harness.wait_for(self.menu_window, 10, 0.1, "the settings menu")
        self.desktop.key("Escape")
        harness.wait_for(lambda: not self.menu_window(), 10, 0.1, "the menu closed")
        self.assertEqual(self.chat("after-menu"), "after-menu")

    def test_12_f5_reloads_the_game_page(self):
        self.game_window()
        loads = len(self.demo.requests("/game/play.html"))
        scripts = len(self.demo.requests("/game/scene.js"))
        self.chat("before-f5")  # the page has the keyboard
        pages = len(self.demo.requests("/static/caret.js", harness.PORTS["game"]))
        self.desktop.key("F5")
        self.wait_request("/game/play.html", loads + 1, "the game page reloaded")
        # The new page is running (its script came) and takes typing again.
        self.wait_request("/game/scene.js", scripts + 1, "the reloaded page's script")
        self.demo.wait_page("game", pages + 1, "the reloaded game page")
        self.assertEqual(self.chat("after-f5"), "after-f5")

    def test_13_dragging_the_game_window_follows_the_pointer(self):
        game = self.game_window()
        right = self.area[0] + self.area[2]
        self.desktop.click(right - TOGGLE_FROM_RIGHT, self.area[1] + BUTTON_Y)
        harness.wait_for(lambda: self.desktop.geometry(game)[2:] == GAME_SIZE, 10,
                         what="own size")
        self.settled_origin(game)
        for delay in (0.02, 0.05, 0.005):
            with self.subTest(step_delay=delay):
                x, y = self.origin(game)
                self.desktop.drag(x + 600, y + 12, x + 700, y + 62, steps=10, delay=delay)
                try:
                    harness.wait_for(lambda: self.origin(game) == (x + 100, y + 50), 10, 0.1)
                except TimeoutError:
                    self.fail("from %s to %s, not by (100, 50)" % ((x, y), self.origin(game)))
                # It stays there: no later move takes it elsewhere.
                self.assertEqual(self.settled_origin(game), (x + 100, y + 50))
        # Thrown up into the corner: the title bar stays below the panel and within reach.
        x, y = self.origin(game)
        self.desktop.drag(x + 600, y + 12, 1, 1, steps=10, delay=0.02)
        harness.wait_for(lambda: self.origin(game)[1] >= self.area[1], 10,
                         what="the title bar below the panel")
        x, y = self.settled_origin(game)
        self.shot("game-thrown")
        self.assertGreaterEqual(y, self.area[1])
        self.assertGreaterEqual(x + GAME_SIZE[0] - LINK_BUTTONS, self.area[0] + 120)
        self.assertTrue(self.desktop.is_viewable(game))
        # And it can be grabbed again and brought back.
        grab = (max(x, self.area[0]) + 100, y + 12)
        self.desktop.drag(grab[0], grab[1], grab[0] + 300, grab[1] + 200, steps=10, delay=0.02)
        harness.wait_for(lambda: self.origin(game) == (x + 300, y + 200), 10,
                         what="dragged back")

    def test_14_typing_after_the_game_window_closes(self):
        game = self.game_window()
        x, y, w, h = self.desktop.geometry(game)
        before = set(self.desktop.windows(pid=self.client.proc.pid))
        pages = len(self.demo.requests("/static/caret.js", harness.PORTS["platform"]))
        self.desktop.click(x + w - 14, y + BUTTON_Y)  # close, then Yes
        question = self.desktop.question(self.client.proc.pid, before)
        self.desktop.press_when_focused(question, "Left")
        self.desktop.key("Return")
        harness.wait_for(lambda: game not in self.mine(), 10, what="game window closed")
        login, back = self.login_windows()
        harness.wait_for(lambda: self.desktop.is_viewable(login), 10, what="login window back")
        self.demo.wait_page("platform", pages + 1, "the login page again")
        self.assertEqual(self.sign_in("back-again", "pw3")["account"], ["back-again"])


class Openbox(Desktop, unittest.TestCase):
    WM = "openbox"


class Xfwm4(Desktop, unittest.TestCase):
    WM = "xfwm4"


if __name__ == "__main__":
    unittest.main()
