"""The road of a login under KWin, KDE's window manager, as a Wayland compositor on its virtual
backend with its Xwayland: the login pair centred with the login window on top, the account and
the password typed and sent, the pair minimised by its button and restored together, the game
window filling the screen and its own size centred by the toggle and back, twice, dragged by its
title bar, minimised by its own button and restored as a taskbar does, the close question
bringing the login back.

Xwayland takes no XTEST input to the compositor: clicks and keys typed with xdotool reach the
client's windows through Xwayland, and the title bar drag runs KWin's own move with KWin's own
pointer, through its fake input protocol (harness.KWinDesktop). Restoring goes through
_NET_ACTIVE_WINDOW, as a taskbar's does; KWin's task switcher and window menu are not driven."""

import os
import time
import unittest

import harness
from test_gnome import GAME_SIZE
from test_tiling import (CLOSE_FROM_RIGHT, MINIMISE_BUTTON, MINIMISE_FROM_RIGHT,
                         TOGGLE_FROM_RIGHT, LoginRoadSteps, centred)


class KWin(LoginRoadSteps, unittest.TestCase):

    ACCOUNT = "kde42"
    PASSWORD = "pw-kde"

    @classmethod
    def setUpClass(cls):
        harness.skip_without("kwin_wayland", "Xwayland", "dbus-run-session", "xdotool",
                             "xwininfo", "xprop")
        cls.start("kde", lambda work: harness.KWinDesktop(workdir=work), "kwin_wayland")
        cls.area = cls.desktop.work_area()
        cls.login = cls.back = cls.game = None

    def test_01_login_pair_centred_on_top_and_typing_reaches_the_form(self):
        login, back = self.pair_centred_on_top()
        self.desktop.screenshot(os.path.join(self.work, "login.png"), login)
        self.assertEqual(self.sign_in(), {"account": ["kde42"], "password": ["pw-kde"]})

    def test_01a_login_pair_minimised_and_restored_together(self):
        login, back = self.login_windows()
        self.desktop.click(*self.at(login, MINIMISE_BUTTON))
        # KWin leaves a minimised X window mapped: the state tells it.
        harness.wait_for(lambda: self.state(back) == "Iconic", 10, what="minimised")
        self.assertFalse(self.desktop.is_viewable(login))
        self.desktop.run("xdotool", "windowactivate", str(back))  # as its taskbar entry does
        harness.wait_for(lambda: self.state(back) == "Normal" and
                         self.desktop.is_viewable(login), 10, what="restored")
        harness.wait_for(lambda: (lambda order: login in order and back in order and
                                  order.index(login) > order.index(back))(
            self.desktop.stacking()), 10, what="the login window in front")
        self.assertEqual(self.desktop.geometry(login), self.desktop.geometry(back))
        self.assertEqual(self.sign_in(), {"account": ["kde42"], "password": ["pw-kde"]})

    def test_02_own_size_is_centred_twice_and_the_toggle_fills_again(self):
        game = self.game_window()
        harness.wait_for(lambda: self.desktop.geometry(game) == tuple(self.area), 10,
                         what="the work area filled")
        for turn in range(2):
            with self.subTest(turn=turn):
                self.click_button(TOGGLE_FROM_RIGHT)
                harness.wait_for(lambda: self.desktop.geometry(game)[2:] == GAME_SIZE, 10,
                                 what="own size")
                time.sleep(0.5)
                self.assertEqual(self.desktop.geometry(game)[:2], centred(self.area, GAME_SIZE))
                self.desktop.screenshot(os.path.join(self.work, "own-size-%d.png" % turn), game)
                self.click_button(TOGGLE_FROM_RIGHT)
                harness.wait_for(lambda: self.desktop.geometry(game) == tuple(self.area), 10,
                                 what="the work area again")

    def test_02a_dragged_by_its_title_bar_through_kwins_move(self):
        if self.desktop.pointer is None:
            self.skipTest("KWin offers no fake input here: its own move cannot be driven")
        game = self.game_window()
        self.click_button(TOGGLE_FROM_RIGHT)
        harness.wait_for(lambda: self.desktop.geometry(game)[2:] == GAME_SIZE, 10,
                         what="own size")
        time.sleep(0.5)
        x, y = self.desktop.geometry(game)[:2]
        self.desktop.drag(x + 600, y + 12, x + 700, y + 62, steps=10, delay=0.03)
        harness.wait_for(lambda: self.desktop.geometry(game)[:2] == (x + 100, y + 50), 10,
                         what="the window moved with the pointer")
        self.click_button(TOGGLE_FROM_RIGHT)
        harness.wait_for(lambda: self.desktop.geometry(game) == tuple(self.area), 10,
                         what="the work area again")
        # Its own size again is centred, not where the drag left it.
        self.click_button(TOGGLE_FROM_RIGHT)
        harness.wait_for(lambda: self.desktop.geometry(game) ==
                         centred(self.area, GAME_SIZE) + GAME_SIZE, 10, what="centred")
        self.click_button(TOGGLE_FROM_RIGHT)
        harness.wait_for(lambda: self.desktop.geometry(game) == tuple(self.area), 10,
                         what="the work area again")

    def test_03_minimised_by_its_button_and_restored(self):
        game = self.game_window()
        for size in ("filling the work area", "own size"):
            with self.subTest(size=size):
                if size == "own size":
                    self.click_button(TOGGLE_FROM_RIGHT)
                    harness.wait_for(lambda: self.desktop.geometry(game)[2:] == GAME_SIZE, 10,
                                     what="own size")
                time.sleep(0.5)
                self.click_button(MINIMISE_FROM_RIGHT)
                harness.wait_for(lambda: self.state(game) == "Iconic", 10, what="minimised")
                self.desktop.run("xdotool", "windowactivate", str(game))
                harness.wait_for(lambda: self.state(game) == "Normal", 10, what="restored")
                time.sleep(0.5)
                if size == "own size":
                    self.assertEqual(self.desktop.geometry(game),
                                     centred(self.area, GAME_SIZE) + GAME_SIZE)
                    self.click_button(TOGGLE_FROM_RIGHT)
                    harness.wait_for(lambda: self.desktop.geometry(game) == tuple(self.area),
                                     10, what="the work area again")
                else:
                    self.assertEqual(self.desktop.geometry(game), tuple(self.area))

    def test_04_close_question_brings_the_login_back(self):
        game = self.game_window()
        before = set(self.desktop.windows(pid=self.client.proc.pid))
        self.click_button(CLOSE_FROM_RIGHT)
        question = harness.wait_for(
            lambda: [w for w in self.desktop.windows(pid=self.client.proc.pid)
                     if w not in before and self.desktop.title(w) == "提示"], 10, 0.1,
            "the close question")[0]
        self.desktop.answer(question, "Left")
        self.desktop.answer(question)
        harness.wait_for(lambda: game not in self.mine(), 10, what="the game window closed")
        login, back = self.login_windows()
        harness.wait_for(lambda: self.desktop.is_viewable(login), 10, what="the login again")
        time.sleep(1)
        self.assertEqual(self.sign_in()["account"], ["kde42"])


if __name__ == "__main__":
    unittest.main()
