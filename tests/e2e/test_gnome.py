"""The road of a login under mutter, GNOME's window manager, as a headless Wayland compositor
with its Xwayland: the login pair centred, the account and the password typed and sent, the
game window filling the work area (which mutter maximises on sight) and its own size centred by
the toggle and back, minimised by its own button and by the window manager and restored as a
taskbar does, the close question bringing the login back. The same road runs under GNOME Shell
(mutter with GNOME's shell), left at its overview's close as a player who starts the client
from it leaves it.

Xwayland takes no XTEST input to the compositor: presses and keys typed with xdotool reach the
client's windows, but mutter's own move of a window (the title bar drag) cannot be driven from
here, and there is no screenshot of the whole screen (Xwayland has no root picture); windows are
taken one by one."""

import os
import time
import unittest

import harness
from test_tiling import (CLOSE_FROM_RIGHT, MINIMISE_FROM_RIGHT, TOGGLE_FROM_RIGHT,
                         LoginRoadSteps, centred)

GAME_SIZE = (1250, 700)
# A player reads the close question before choosing Yes. Answered the moment Yes is chosen,
# mutter leaves the login window that comes back without the keyboard focus.
READING = 1.0


class Mutter(LoginRoadSteps, unittest.TestCase):

    ACCOUNT = "gnome42"
    PASSWORD = "pw"
    TOOLS = ("mutter",)
    SHELL = False

    @classmethod
    def setUpClass(cls):
        harness.skip_without(*cls.TOOLS, "Xwayland", "dbus-run-session", "xdotool", "xwininfo",
                             "xprop")
        cls.start(cls.TOOLS[0], lambda work: harness.MutterDesktop(workdir=work, shell=cls.SHELL),
                  cls.TOOLS[0])
        cls.area = cls.desktop.work_area()
        cls.login = cls.back = cls.game = None

    def settled(self, window):
        """The window's geometry once mutter's moves of it are over: the same in two looks."""
        return harness.wait_steady(lambda: self.desktop.geometry(window), "the window settled")

    def test_01_login_pair_centred_and_typing_reaches_the_form(self):
        self.pair_centred_on_top()
        self.assertEqual(self.sign_in(), {"account": [self.ACCOUNT], "password": [self.PASSWORD]})

    def test_02_own_size_is_centred_and_the_toggle_fills_again(self):
        game = self.game_window()
        harness.wait_for(lambda: self.desktop.geometry(game) == tuple(self.area), 10,
                         what="the work area filled")
        for turn in range(2):
            with self.subTest(turn=turn):
                self.click_button(TOGGLE_FROM_RIGHT)
                harness.wait_for(lambda: self.desktop.geometry(game)[2:] == GAME_SIZE, 10,
                                 what="own size")
                self.assertEqual(self.settled(game)[:2], centred(self.area, GAME_SIZE))
                self.desktop.screenshot(os.path.join(self.work, "own-size.png"), game)
                self.click_button(TOGGLE_FROM_RIGHT)
                harness.wait_for(lambda: self.desktop.geometry(game) == tuple(self.area), 10,
                                 what="the work area again")

    def test_03_minimised_and_restored(self):
        game = self.game_window()
        for how in ("button", "window manager"):
            for size in ("filling the work area", "own size"):
                with self.subTest(minimised_by=how, size=size):
                    if size == "own size":
                        self.click_button(TOGGLE_FROM_RIGHT)
                        harness.wait_for(lambda: self.desktop.geometry(game)[2:] == GAME_SIZE,
                                         10, what="own size")
                    self.settled(game)
                    if how == "button":
                        self.click_button(MINIMISE_FROM_RIGHT)
                    else:
                        self.desktop.run("xdotool", "windowminimize", str(game))
                    # mutter leaves a minimised X window mapped: the state tells it.
                    harness.wait_for(lambda: self.state(game) == "Iconic", 10, what="minimised")
                    self.desktop.run("xdotool", "windowactivate", str(game))
                    harness.wait_for(lambda: self.state(game) == "Normal", 10, what="restored")
                    placed = self.settled(game)
                    if size == "own size":
                        self.assertEqual(placed, centred(self.area, GAME_SIZE) + GAME_SIZE)
                        self.click_button(TOGGLE_FROM_RIGHT)
                        harness.wait_for(lambda: self.desktop.geometry(game) == tuple(self.area),
                                         10, what="the work area again")

    def test_04_close_question_brings_the_login_back(self):
        game = self.game_window()
        before = set(self.desktop.windows(pid=self.client.proc.pid))
        pages = len(self.demo.requests("/static/caret.js", harness.PORTS["platform"]))
        self.click_button(CLOSE_FROM_RIGHT)
        question = harness.wait_for(
            lambda: [w for w in self.desktop.windows(pid=self.client.proc.pid)
                     if w not in before and self.desktop.title(w) == "提示"], 10, 0.1,
            "the close question")[0]
        self.desktop.press_when_focused(question, "Left")
        time.sleep(READING)
        self.desktop.answer(question)
        harness.wait_for(lambda: game not in self.mine(), 10, what="the game window closed")
        login, back = self.login_windows()
        harness.wait_for(lambda: self.desktop.is_viewable(login), 10, what="the login again")
        self.demo.wait_page("platform", pages + 1, "the login page again")
        self.assertEqual(self.sign_in()["account"], [self.ACCOUNT])


class GnomeShell(Mutter):
    """The same road under GNOME Shell, mutter with GNOME's own shell (its top bar, its
    overview), headless as well."""

    ACCOUNT = "shell42"
    TOOLS = ("gnome-shell", "gdbus")
    SHELL = True


if __name__ == "__main__":
    unittest.main()
